# Source lists shared by every module and test program. The operating system
# is chosen here, by file lists, never by #ifdef in the library's code.
set(ORVANTA_COMMON_SOURCES
  ${PROJECT_SOURCE_DIR}/common/background.cpp
  ${PROJECT_SOURCE_DIR}/common/keyed_table.cpp
  ${PROJECT_SOURCE_DIR}/common/memory.cpp
  ${PROJECT_SOURCE_DIR}/common/pickup.cpp
  ${PROJECT_SOURCE_DIR}/common/text.cpp)
set(ORVANTA_PLATFORM_SOURCES
  ${PROJECT_SOURCE_DIR}/platform/posix/net.cpp
  ${PROJECT_SOURCE_DIR}/platform/posix/stop.cpp
  ${PROJECT_SOURCE_DIR}/platform/posix/thread.cpp
  ${PROJECT_SOURCE_DIR}/platform/posix/time.cpp)
set(ORVANTA_PLATFORM_MODULE_SOURCES ${PROJECT_SOURCE_DIR}/platform/posix/module.cpp)
set(ORVANTA_PLATFORM_LOADER_SOURCES ${PROJECT_SOURCE_DIR}/platform/posix/loader.cpp)
set(ORVANTA_INCLUDE_DIRS ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform)

# The library's common code and the platform layer as a static library, for
# test programs that call internal functions directly.
add_library(orvanta_core STATIC ${ORVANTA_COMMON_SOURCES} ${ORVANTA_PLATFORM_SOURCES})
target_include_directories(orvanta_core PUBLIC ${ORVANTA_INCLUDE_DIRS})
target_link_libraries(orvanta_core PUBLIC Threads::Threads)

# The host side of module loading, for the script host and the end-to-end tests.
add_library(orvanta_host_loader STATIC
  ${PROJECT_SOURCE_DIR}/host/script_host.cpp ${ORVANTA_PLATFORM_LOADER_SOURCES})
target_include_directories(orvanta_host_loader PUBLIC ${ORVANTA_INCLUDE_DIRS})
target_link_libraries(orvanta_host_loader PUBLIC ${CMAKE_DL_LIBS})

# orvanta_module(<target> SOURCES <files...> OUTPUT_DIRECTORY <dir>
#                [SERVER_HOST <name>] [SERVER_ADDRESS <ipv4>]
#                [HTTP_PORT <port>] [STREAM_PORT <port>]
#                [DEFINITIONS <defs...>]
#                [INSTALL_DIRECTORY <dir under dist/<platform>>])
# Builds one module file named orvanta from the given build's sources, with the
# data server settings of the cache unless others are given.
function(orvanta_module target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY;SERVER_HOST;SERVER_ADDRESS;HTTP_PORT;STREAM_PORT;INSTALL_DIRECTORY"
                        "SOURCES;DEFINITIONS" ${ARGN})
  if(NOT ARG_HTTP_PORT)
    set(ARG_HTTP_PORT ${ORVANTA_HTTP_PORT})
  endif()
  if(NOT ARG_STREAM_PORT)
    set(ARG_STREAM_PORT ${ORVANTA_STREAM_PORT})
  endif()
  if(NOT ARG_SERVER_HOST)
    set(ARG_SERVER_HOST ${ORVANTA_SERVER_HOST})
  endif()
  if(NOT ARG_SERVER_ADDRESS)
    set(ARG_SERVER_ADDRESS ${ORVANTA_SERVER_ADDRESS})
  endif()
  add_library(${target} MODULE ${ARG_SOURCES} ${ORVANTA_COMMON_SOURCES}
              ${ORVANTA_PLATFORM_SOURCES} ${ORVANTA_PLATFORM_MODULE_SOURCES})
  target_include_directories(${target} PRIVATE ${ORVANTA_INCLUDE_DIRS})
  target_compile_definitions(${target} PRIVATE
    ORVANTA_SERVER_HOST="${ARG_SERVER_HOST}"
    ORVANTA_SERVER_ADDRESS="${ARG_SERVER_ADDRESS}"
    ORVANTA_HTTP_PORT=${ARG_HTTP_PORT}
    ORVANTA_STREAM_PORT=${ARG_STREAM_PORT}
    ${ARG_DEFINITIONS})
  target_link_libraries(${target} PRIVATE Threads::Threads)
  target_link_options(${target} PRIVATE -Wl,-z,defs)
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME orvanta
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  if(ARG_INSTALL_DIRECTORY)
    install(TARGETS ${target} LIBRARY DESTINATION ${ORVANTA_DIST_PLATFORM}/${ARG_INSTALL_DIRECTORY})
  endif()
endfunction()
