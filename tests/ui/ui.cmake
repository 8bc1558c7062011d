# Real GUI frames without a GPU (see ui/harness.h). No display needed.
add_library(fok_ui_harness STATIC ui/harness.cpp)
target_include_directories(fok_ui_harness PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(fok_ui_harness PUBLIC fokulator_ui fokulator_platform GTest::gtest)
fok_add_test(ui_main_panel_test LABELS ui SOURCES ui/main_panel_test.cpp LIBS fok_ui_harness)
fok_add_test(ui_top_bar_test LABELS ui SOURCES ui/top_bar_test.cpp LIBS fok_ui_harness)
fok_add_test(ui_extra_windows_test LABELS ui SOURCES ui/extra_windows_test.cpp LIBS fok_ui_harness)
# The About window's build settings, to compare what it shows and opens.
target_compile_definitions(ui_extra_windows_test PRIVATE "FOK_MAKER_WEB_HOST=\"${FOK_MAKER_WEB_HOST}\""
  "FOK_MAKER_WEB_URL=\"${FOK_MAKER_WEB_URL}\"" "FOK_BTC_ADDRESS=\"${FOK_BTC_ADDRESS}\"")
