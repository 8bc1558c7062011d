# Tests of the audio module: the tone logic against a fake output, and the real
# SDL output end to end through SDL's disk driver (no sound card, no display).
fok_add_test(audio_sine_wave_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_sine_wave_test.cpp
  LIBS fokulator_core)
fok_add_test(audio_beep_test LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_beep_test.cpp
  LIBS fokulator_core)
if(NOT WIN32)
  fok_add_test(audio_tone_log_test LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_tone_log_test.cpp
    LIBS fokulator_core)
  # The SDL output is compiled in directly so this test needs nothing of the
  # platform layer but SDL itself.
  fok_add_test(audio_sdl_e2e_test LABELS unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_sdl_e2e_test.cpp ${PROJECT_SOURCE_DIR}/src/audio/output_sdl.cpp
    LIBS fokulator_core PkgConfig::SDL2)
endif()
