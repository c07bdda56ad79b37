# 32-bit Windows programs: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(OXBRIN_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# Doubles in SSE2 registers, as on x86_64: with the x87 unit a value kept in
# an 80-bit register compares unequal to the same value stored to memory
# (two equal date-times compared as different).
add_compile_options(-msse2 -mfpmath=sse)
