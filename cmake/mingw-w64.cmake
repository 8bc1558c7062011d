# Cross-compiles for 64-bit Windows with mingw-w64's posix-thread compiler (the
# win32 thread model lacks std::thread and std::mutex). The runtime is linked
# statically so fokulator.exe needs no DLL next to it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FOK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FOK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FOK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FOK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${FOK_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${FOK_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come only from the mingw sysroot and the prefixes the
# caller adds (the dependency cache); programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${FOK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread as archives. The system libraries (user32,
# ole32, ...) are import libraries either way, so they still bind to the DLLs
# every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Built programs run through wine when a test asks for them.
find_program(FOK_WINE wine)
if(FOK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FOK_WINE})
endif()
