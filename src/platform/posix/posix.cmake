# POSIX implementations of the platform seams that do not need X11: the save
# dialog as a zenity/kdialog child process.
target_sources(fokulator_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/save_dialog_zenity.cpp)
