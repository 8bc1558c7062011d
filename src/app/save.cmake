# The report: the writer belongs to the core (no GUI, no OS), the save flow to
# the UI library next to the top bar that drives it.
target_sources(fokulator_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../utils/report.cpp)
target_sources(fokulator_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/save_flow.cpp ${CMAKE_CURRENT_LIST_DIR}/report_file.cpp)
