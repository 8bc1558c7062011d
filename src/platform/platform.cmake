# One implementation file per capability and platform; callers see only the
# headers in src/platform.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/win32/win32.cmake OPTIONAL)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/x11/x11.cmake OPTIONAL)
  include(${CMAKE_CURRENT_LIST_DIR}/posix/posix.cmake OPTIONAL)
endif()

if(NOT WIN32)
  target_sources(fokulator_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fontconfig/font_files_fontconfig.cpp)
endif()
