# The timings the slower tests follow, read at configure time from their one
# definition in the source, so that a change there is the only change: the
# ctest timeouts and the stretches of the shell scripts follow it.
#   FOK_REWRITE_SECONDS       KeptReport::k_rewrite_every   src/app/report/kept_report.h
#   FOK_FORCE_SECONDS         KeptReport::k_force_every     src/app/report/kept_report.h
#   FOK_POLL_MS               k_poll_interval               src/app/tracking/tracking.h
#   FOK_IDLE_LIMIT_SECONDS    the inactivity limit a run starts with (ActivityApp::inactivity_limit)
#   FOK_TIMED_WINDOW_SECONDS  k_timed_window_life           src/app/widgets/timed_window.h
# They are also written to <build>/test_timings.env, one NAME=value a line,
# for what ctest does not start (scripts/test-windows passes them on to the
# scripts it runs under wine).

# Sets `var` to the milliseconds of `name = Duration::from_secs(N)` or
# `from_millis(N)` in `header`; a definition that no longer reads so stops
# the configuration rather than leaving a test on a stale value.
function(fok_read_duration_ms var header name)
  set(path "${PROJECT_SOURCE_DIR}/${header}")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  file(STRINGS "${path}" lines REGEX "${name} = Duration::from_(secs|millis)\\([0-9']+\\)")
  list(LENGTH lines found)
  if(NOT found EQUAL 1 OR NOT lines MATCHES "from_(secs|millis)\\(([0-9']+)\\)")
    message(FATAL_ERROR "${name} = Duration::from_secs(...) or from_millis(...) not found once in ${path}")
  endif()
  set(unit "${CMAKE_MATCH_1}")
  string(REPLACE "'" "" value "${CMAKE_MATCH_2}")
  if(unit STREQUAL "secs")
    math(EXPR value "${value} * 1000")
  endif()
  set(${var} ${value} PARENT_SCOPE)
endfunction()

# Whole seconds of a duration the scripts count in seconds.
function(fok_read_duration_seconds var header name)
  fok_read_duration_ms(ms "${header}" "${name}")
  math(EXPR rest "${ms} % 1000")
  if(NOT rest EQUAL 0)
    message(FATAL_ERROR "${name} in ${header} is ${ms} ms; the tests' scripts count it in whole seconds")
  endif()
  math(EXPR seconds "${ms} / 1000")
  set(${var} ${seconds} PARENT_SCOPE)
endfunction()

fok_read_duration_seconds(FOK_REWRITE_SECONDS src/app/report/kept_report.h k_rewrite_every)
fok_read_duration_seconds(FOK_FORCE_SECONDS src/app/report/kept_report.h k_force_every)
fok_read_duration_ms(FOK_POLL_MS src/app/tracking/tracking.h k_poll_interval)
fok_read_duration_seconds(FOK_IDLE_LIMIT_SECONDS src/app/activity_app.h inactivity_limit)
fok_read_duration_seconds(FOK_TIMED_WINDOW_SECONDS src/app/widgets/timed_window.h k_timed_window_life)

set(FOK_TEST_TIMINGS FOK_REWRITE_SECONDS FOK_FORCE_SECONDS FOK_POLL_MS FOK_IDLE_LIMIT_SECONDS
    FOK_TIMED_WINDOW_SECONDS)
set(env_text "# Written by CMake from the constants' definitions (cmake/test_timings.cmake).\n")
foreach(name IN LISTS FOK_TEST_TIMINGS)
  string(APPEND env_text "${name}=${${name}}\n")
endforeach()
file(WRITE "${PROJECT_BINARY_DIR}/test_timings.env" "${env_text}")
message(STATUS "Test timings: rewrite ${FOK_REWRITE_SECONDS} s, force ${FOK_FORCE_SECONDS} s, poll ${FOK_POLL_MS} ms, "
  "idle limit ${FOK_IDLE_LIMIT_SECONDS} s, timed windows ${FOK_TIMED_WINDOW_SECONDS} s")
