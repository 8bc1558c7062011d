# The real program on a real desktop; run under scripts/with-xvfb.
add_library(fok_desktop STATIC ${CMAKE_CURRENT_LIST_DIR}/desktop.cpp)
target_include_directories(fok_desktop PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(fok_desktop PUBLIC PkgConfig::X11)
fok_add_test(program_e2e_test LABELS e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp
  LIBS fok_desktop fok_ui_harness)
add_dependencies(program_e2e_test fokulator)
set_tests_properties(program_e2e_test PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
