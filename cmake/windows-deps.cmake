# Windows dependencies: the mingw builds of SDL2, Dear ImGui, FreeType and stb
# that scripts/build-windows-deps leaves in its cache, offered under the same
# target names the Linux build defines (fok_imgui, Threads::Threads).
if(DEFINED ENV{FOK_MINGW_CACHE} AND NOT "$ENV{FOK_MINGW_CACHE}" STREQUAL "")
  set(fok_default_deps "$ENV{FOK_MINGW_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(fok_default_deps "$ENV{XDG_CACHE_HOME}/fokulator-mingw")
else()
  set(fok_default_deps "$ENV{HOME}/.cache/fokulator-mingw")
endif()
set(FOK_MINGW_DEPS "${fok_default_deps}" CACHE PATH "Folder with the mingw builds of SDL2, imgui, FreeType and stb")

if(NOT EXISTS "${FOK_MINGW_DEPS}/.built")
  message(FATAL_ERROR "No Windows dependencies in ${FOK_MINGW_DEPS}: run scripts/build-windows-deps "
                      "(or set FOK_MINGW_DEPS to the folder it printed).")
endif()

find_package(Threads REQUIRED)
# The cache lies outside the mingw sysroot the toolchain confines searches to.
find_package(SDL2 2.26.5 EXACT CONFIG REQUIRED PATHS "${FOK_MINGW_DEPS}" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

# GoogleTest for the Windows-side tests, found by tests/CMakeLists.txt.
if(EXISTS "${FOK_MINGW_DEPS}/lib/cmake/GTest")
  set(GTest_DIR "${FOK_MINGW_DEPS}/lib/cmake/GTest" CACHE PATH "GoogleTest built for mingw")
endif()

foreach(lib imgui freetype)
  add_library(fok_mingw_${lib} STATIC IMPORTED)
  set_target_properties(fok_mingw_${lib} PROPERTIES IMPORTED_LOCATION "${FOK_MINGW_DEPS}/lib/lib${lib}.a")
endforeach()
# stb_image (and the rasteriser imgui uses) as the target the image code links.
add_library(stb STATIC IMPORTED)
set_target_properties(stb PROPERTIES IMPORTED_LOCATION "${FOK_MINGW_DEPS}/lib/libstb.a"
  INTERFACE_INCLUDE_DIRECTORIES "${FOK_MINGW_DEPS}/include/stb")

# FreeType alone, for the code that draws and checks glyphs itself.
add_library(fok_freetype INTERFACE)
target_include_directories(fok_freetype SYSTEM INTERFACE "${FOK_MINGW_DEPS}/include/freetype2")
target_link_libraries(fok_freetype INTERFACE fok_mingw_freetype)

# Same include layout as Debian's packages: <imgui.h>, <backends/imgui_impl_sdl.h>,
# <imgui_freetype.h>, <SDL.h>, <stb_image.h>.
add_library(fok_imgui INTERFACE)
target_include_directories(fok_imgui SYSTEM INTERFACE
  "${FOK_MINGW_DEPS}/include/imgui" "${FOK_MINGW_DEPS}/include/stb" "${FOK_MINGW_DEPS}/include/freetype2")
add_library(fok_sdl2 INTERFACE)
target_link_libraries(fok_sdl2 INTERFACE SDL2::SDL2-static)
target_link_libraries(fok_imgui INTERFACE fok_mingw_imgui fok_freetype stb fok_sdl2 opengl32)
# main() stays main(): mingw's runtime calls it for GUI programs too, so
# SDL2main's WinMain is not needed.
target_compile_definitions(fok_imgui INTERFACE SDL_MAIN_HANDLED)
