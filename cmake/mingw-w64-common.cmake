# Shared part of the mingw-w64 cross toolchains: a Windows target built with
# the "-posix" compilers (the only GCC 12 variant with std::thread and
# std::mutex), linked statically so that a program needs only the Windows
# system DLLs. OXBRIN_MINGW_TRIPLE names the compiler prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${OXBRIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OXBRIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OXBRIN_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${OXBRIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Windows 7 API level: the calls the platform layer makes all exist there.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)
# GCC 12 reports std::string copies at -O3 as overlapping (its bug 105329, a
# false "restrict" warning inside the standard library).
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
