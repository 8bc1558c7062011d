# fokulator.exe as a Windows GUI program: no console window, and the icon
# group, manifest and version block of assets/fokulator.rc compiled in by
# windres.
enable_language(RC)

set(fok_rc ${PROJECT_SOURCE_DIR}/assets/fokulator.rc)
target_sources(fokulator PRIVATE ${fok_rc})
# windres finds "icon.ico" through the include path; a new icon rebuilds it.
set_property(SOURCE ${fok_rc} APPEND PROPERTY INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/assets)
set_property(SOURCE ${fok_rc} APPEND PROPERTY OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/assets/icon.ico
  ${PROJECT_SOURCE_DIR}/assets/fokulator.manifest)

# -mwindows: the GUI subsystem. mingw's runtime still calls main().
set_target_properties(fokulator PROPERTIES WIN32_EXECUTABLE ON)

# The shipped build carries no symbols: crash lines name addresses anyway.
target_link_options(fokulator PRIVATE $<$<CONFIG:Release>:-s>)
