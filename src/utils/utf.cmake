target_sources(fokulator_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/utf.cpp)
