# The drawn part of the program: frame, panels, windows, fonts.
target_sources(fokulator_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ui.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/top_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extra_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fokulator_app.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/save.cmake OPTIONAL)

# The rules behind the widgets: plain code without GUI or OS, tested directly.
# Those that need nothing above utils live there.
target_sources(fokulator_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cached_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timed_window.cpp
  ${PROJECT_SOURCE_DIR}/src/utils/click_burst.cpp
  ${PROJECT_SOURCE_DIR}/src/utils/time_of_day.cpp)

set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/extra_windows.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  "FOK_MAKER_WEB_HOST=\"${FOK_MAKER_WEB_HOST}\"" "FOK_MAKER_WEB_URL=\"${FOK_MAKER_WEB_URL}\"" "FOK_BTC_ADDRESS=\"${FOK_BTC_ADDRESS}\"")
