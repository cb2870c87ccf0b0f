# What the stress, soak and reload suites share: each loads real module files
# through the host loader and talks to loopback servers from tests/support.
# tests/CMakeLists.txt includes this file once, before the suites' folders,
# which call its function.

# orvanta_loaded_suite(<target> SOURCES <files...> MODULES <module targets...>
#                      [DEFINITIONS <defs...>] [LABELS <labels...>])
# The suite's tests share the servers' fixed ports with the end-to-end tests,
# so they never run side by side with them.
function(orvanta_loaded_suite target)
  cmake_parse_arguments(ARG "" "" "SOURCES;MODULES;DEFINITIONS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  target_link_libraries(${target} PRIVATE orvanta_host_loader orvanta_load_servers GTest::gtest_main)
  add_dependencies(${target} ${ARG_MODULES})
  set(properties RUN_SERIAL TRUE)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()
