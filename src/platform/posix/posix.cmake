# POSIX implementations of the platform seams that do not need X11: the save
# dialog as a zenity/kdialog child process, whole-file writes, the user's
# folders.
target_sources(fokulator_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/save_dialog_zenity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_folders_posix.cpp)
