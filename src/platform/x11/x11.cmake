# The X11 implementations of the platform seams (foreground title probe,
# global input reader, the end of the session); included from src/platform/platform.cmake.
target_sources(fokulator_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/x11_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/x11_keymap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/raw_input_filter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/foreground_x11.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_x11.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_end_x11.cpp)
