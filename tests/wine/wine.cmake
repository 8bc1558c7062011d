# Tests of the Win32 seams against the real thing: built only for Windows and
# run under wine in an X server with a window manager (scripts/test-windows),
# with xdotool sending real X input.
if(NOT WIN32)
  return()
endif()

set(fok_wine_dir ${CMAKE_CURRENT_LIST_DIR})
fok_add_test(foreground_win32_test LABELS wine
  SOURCES ${fok_wine_dir}/foreground_win32_test.cpp LIBS fokulator_platform)
fok_add_test(input_win32_test LABELS wine
  SOURCES ${fok_wine_dir}/input_win32_test.cpp LIBS fokulator_platform)
fok_add_test(save_dialog_win32_test LABELS wine
  SOURCES ${fok_wine_dir}/save_dialog_win32_test.cpp LIBS fokulator_platform)
fok_add_test(clock_win32_test LABELS wine
  SOURCES ${fok_wine_dir}/clock_win32_test.cpp LIBS fokulator_platform)
fok_add_test(files_win32_test LABELS wine
  SOURCES ${fok_wine_dir}/files_win32_test.cpp LIBS fokulator_platform)

# The crash hook test starts this child from its own folder.
add_executable(crash_child_win32 ${fok_wine_dir}/crash_child_win32.cpp)
target_link_libraries(crash_child_win32 PRIVATE fokulator_core)
fok_add_test(crash_hook_win32_test LABELS wine
  SOURCES ${fok_wine_dir}/crash_hook_win32_test.cpp LIBS fokulator_core)
add_dependencies(crash_hook_win32_test crash_child_win32)

# Wine's dialogs and xdotool take their time on a loaded machine.
set_tests_properties(foreground_win32_test input_win32_test save_dialog_win32_test clock_win32_test
  files_win32_test crash_hook_win32_test PROPERTIES TIMEOUT 300)
