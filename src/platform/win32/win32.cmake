# The Win32 implementations of the platform seams; included from
# src/platform/platform.cmake when building for Windows.
target_sources(fokulator_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/font_files_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/foreground_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_dialog_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_clock_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_folders_win32.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_end_win32.cpp)

# steady_clock counts time asleep on Windows; the unbiased interrupt-time
# clock above replaces the portable one.
get_target_property(fok_platform_sources fokulator_platform SOURCES)
list(FILTER fok_platform_sources EXCLUDE REGEX "/system_clock\\.cpp$|^system_clock\\.cpp$")
set_property(TARGET fokulator_platform PROPERTY SOURCES ${fok_platform_sources})

target_link_libraries(fokulator_platform PUBLIC user32 ole32 uuid shell32)
