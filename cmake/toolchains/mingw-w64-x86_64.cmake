# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain, POSIX
# thread model (JUCE needs std::thread).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KD_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER   ${KD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${KD_MINGW_TRIPLE}-windres)
set(CMAKE_AR           ${KD_MINGW_TRIPLE}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB       ${KD_MINGW_TRIPLE}-ranlib CACHE FILEPATH "Ranlib")

# Headers and libraries come from the mingw sysroot (and the prefixes named in
# CMAKE_FIND_ROOT_PATH by the caller); programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${KD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# No MinGW runtime DLLs to ship: libgcc, libstdc++ and winpthread go in statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
