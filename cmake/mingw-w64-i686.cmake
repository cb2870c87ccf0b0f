# 32-bit Windows, tests under 32-bit Wine (through QEMU's user-mode emulation
# on a 64-bit machine).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ORVANTA_MINGW_TRIPLE i686-w64-mingw32)
set(ORVANTA_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
