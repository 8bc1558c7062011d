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
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/gnome-shell-extension/fokulator@fokulator/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/fokulator@fokulator)
endif()
