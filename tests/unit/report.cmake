# The report writer, the save flow and the real save dialog.
fok_add_test(report_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/report_test.cpp
  LIBS fokulator_ui)
fok_add_test(exit_report_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exit_report_test.cpp
  LIBS fokulator_ui)
fok_add_test(save_flow_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/save_flow_test.cpp
  LIBS fokulator_ui)
# Real zenity under Xvfb + openbox, driven by xdotool: run through
# scripts/with-xvfb.
fok_add_test(zenity_dialog_test LABELS e2e
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../e2e/zenity_dialog_test.cpp
  LIBS fokulator_platform fok_desktop)
