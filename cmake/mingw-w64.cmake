# Shared part of the MinGW-w64 toolchain files: the -posix compilers of the
# triple that the including file names, static runtimes, and Wine to run what
# they build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ORVANTA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANTA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANTA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVANTA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime and the threads library go inside each program and module,
# so a module imports only the system's own libraries and a user installs no
# runtime. The linker's time stamp in the file header would make every build
# of the same sources a different file.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# CTest runs the test programs under Wine (tools/wine.sh), in the prefix that
# the test run sets up.
get_filename_component(ORVANTA_WINE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../tools/wine.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANTA_WINE_SCRIPT} ${ORVANTA_WINE_ARCH})
