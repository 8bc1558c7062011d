# The alert tones: the tone logic goes into the core, the SDL device behind it
# into the platform layer, so the core never needs SDL.
target_sources(fokulator_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sine_wave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/beep.cpp)
target_sources(fokulator_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/output_sdl.cpp)
