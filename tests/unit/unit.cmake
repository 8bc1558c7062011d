# Logic through the seams, with fakes. No display needed.
fok_add_test(duration_test LABELS unit SOURCES unit/duration_test.cpp LIBS fokulator_core)
fok_add_test(tracking_test LABELS unit SOURCES unit/tracking_test.cpp LIBS fokulator_ui)
include(${CMAKE_CURRENT_LIST_DIR}/report.cmake OPTIONAL)
# The rules the widgets forward to.
fok_add_test(time_of_day_test LABELS unit SOURCES unit/time_of_day_test.cpp LIBS fokulator_core)
fok_add_test(click_burst_test LABELS unit SOURCES unit/click_burst_test.cpp LIBS fokulator_core)
fok_add_test(status_line_test LABELS unit SOURCES unit/status_line_test.cpp LIBS fokulator_core)
fok_add_test(timed_window_test LABELS unit SOURCES unit/timed_window_test.cpp LIBS fokulator_core)
fok_add_test(cached_picture_test LABELS unit SOURCES unit/cached_picture_test.cpp LIBS fokulator_core)
