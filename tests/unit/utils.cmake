# Tests of the utility routines: image decoding, the icon reader, the crash log.
fok_add_test(image_test LABELS unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_test.cpp LIBS fokulator_core)
target_compile_definitions(image_test PRIVATE "FOK_BTC_ADDRESS=\"${FOK_BTC_ADDRESS}\"")
fok_add_test(icon_test LABELS unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/icon_test.cpp LIBS fokulator_core)
fok_add_test(crash_log_test LABELS unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/crash_log_test.cpp LIBS fokulator_core)
if(FOK_SANITIZE)
  # UBSan turns an integer division by zero into its own report and exit.
  target_compile_definitions(crash_log_test PRIVATE FOK_TEST_UBSAN=1)
endif()
