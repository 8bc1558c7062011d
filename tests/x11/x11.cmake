# Real X11 tests of the platform seams (label x11: they need the X server and
# window manager that scripts/with-xvfb starts) and display-free unit tests of
# the helpers they use (label unit). Input is injected with XTest (libxtst-dev).
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)

fok_add_test(utf_test LABELS unit
  SOURCES x11/utf_test.cpp
  LIBS fokulator_core)
fok_add_test(x11_helpers_test LABELS unit
  SOURCES x11/keymap_test.cpp x11/raw_input_filter_test.cpp
  LIBS fokulator_platform)
fok_add_test(x11_foreground_test LABELS x11
  SOURCES x11/foreground_x11_test.cpp
  LIBS fokulator_platform)
fok_add_test(x11_input_test LABELS x11
  SOURCES x11/input_x11_test.cpp
  LIBS fokulator_platform PkgConfig::XTST)
# One X server is shared: the x11 tests must not run at the same time.
set_tests_properties(x11_foreground_test x11_input_test PROPERTIES RUN_SERIAL TRUE)
