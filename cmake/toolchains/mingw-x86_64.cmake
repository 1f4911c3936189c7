# Cross-building for Windows (x86_64) with Debian's mingw-w64; what both
# architectures share is in mingw-common.cmake.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ADDP_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
