# Tests of a Windows cross build: GoogleTest built from Debian's sources with
# the cross compiler, and one Wine prefix per test run, which CTest fixtures
# set up before the first program that needs it and remove after the last.

# GoogleTest's own sources are not held to this project's warning flags.
get_directory_property(orvanta_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${orvanta_compile_options}")
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

set(ORVANTA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
foreach(step start stop)
  add_test(NAME wine_${step} COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${step})
  set_tests_properties(wine_${step} PROPERTIES ENVIRONMENT WINEPREFIX=${ORVANTA_WINE_PREFIX})
endforeach()
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# Stopping leaves no folder of the Wine server's behind in /tmp.
add_test(NAME wine_server_folder
  COMMAND ${PROJECT_SOURCE_DIR}/tests/tools/wine_server_folder.sh ${ORVANTA_WINE_SCRIPT} ${ORVANTA_WINE_ARCH})
set_tests_properties(wine_server_folder PROPERTIES LABELS tools)
