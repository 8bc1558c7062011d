# cmake --install: the program, its desktop entry and the icon in the hicolor
# sizes, where desktops look for them, and the GNOME Shell extension that
# tells the program the focused window's title on GNOME (Wayland), where GNOME
# Shell looks for extensions installed for all users.
include(GNUInstallDirs)
install(TARGETS fokulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/fokulator.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icon-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME fokulator.png)
  endforeach()
  # GNOME Shell 43 and 44 run a script, 45 and later an ES module; the one
  # installed is for the GNOME Shell found at build time ("auto"), or the
  # generation named here.
  set(FOK_GNOME_SHELL_GENERATION auto CACHE STRING "GNOME Shell extension for 43 (43, 44), 45 (45 and later) or auto")
  set(extension_dir ${PROJECT_BINARY_DIR}/gnome-shell-extension)
  file(GLOB extension_sources ${PROJECT_SOURCE_DIR}/data/gnome-shell-extension/src/*)
  add_custom_command(OUTPUT ${extension_dir}/fokulator@fokulator/extension.js ${extension_dir}/fokulator@fokulator/metadata.json
    COMMAND ${PROJECT_SOURCE_DIR}/data/gnome-shell-extension/assemble ${FOK_GNOME_SHELL_GENERATION} ${extension_dir}
    DEPENDS ${extension_sources} ${PROJECT_SOURCE_DIR}/data/gnome-shell-extension/assemble VERBATIM)
  add_custom_target(fok_gnome_shell_extension ALL DEPENDS ${extension_dir}/fokulator@fokulator/extension.js)
  add_dependencies(fokulator fok_gnome_shell_extension)
  install(DIRECTORY ${extension_dir}/fokulator@fokulator/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/fokulator@fokulator)
endif()
