# The 64-bit Windows build seen by clang, for clang-tidy's compile database
# only (the lint-win64 preset): nothing is built or linked with it. Clang
# finds the MinGW-w64 headers through the sysroot, but not the -posix
# compiler's C++ library, whose folder name carries no plain version.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVANTA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${ORVANTA_MINGW_TRIPLE})
set(CMAKE_SYSROOT /usr/${ORVANTA_MINGW_TRIPLE})
file(GLOB orvanta_mingw_cxx_headers /usr/lib/gcc/${ORVANTA_MINGW_TRIPLE}/*-posix/include/c++)
list(GET orvanta_mingw_cxx_headers 0 orvanta_mingw_cxx_headers)
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${orvanta_mingw_cxx_headers} \
-isystem ${orvanta_mingw_cxx_headers}/${ORVANTA_MINGW_TRIPLE} -isystem ${orvanta_mingw_cxx_headers}/backward")
# Clang cannot link for this target here; CMake's checks compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVANTA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
