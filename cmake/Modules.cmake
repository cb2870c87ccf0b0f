# Source lists shared by every module and test program. The operating system
# is chosen here, by file lists and the include path, never by #ifdef in the
# library's code.
if(WIN32)
  set(ORVANTA_PLATFORM win32)
  # Winsock; the rest comes from the kernel and the C runtime.
  set(ORVANTA_PLATFORM_LIBRARIES ws2_32)
else()
  set(ORVANTA_PLATFORM posix)
  set(ORVANTA_PLATFORM_LIBRARIES Threads::Threads)
endif()
set(ORVANTA_PLATFORM_DIR ${PROJECT_SOURCE_DIR}/platform/${ORVANTA_PLATFORM})
# The Windows background thread's start is written per processor.
set(ORVANTA_PROCESSOR_SOURCES)
if(WIN32)
  set(ORVANTA_PROCESSOR_SOURCES ${ORVANTA_PLATFORM_DIR}/park_${CMAKE_SYSTEM_PROCESSOR}.cpp)
endif()

set(ORVANTA_COMMON_SOURCES
  ${PROJECT_SOURCE_DIR}/common/background.cpp
  ${PROJECT_SOURCE_DIR}/common/keyed_table.cpp
  ${PROJECT_SOURCE_DIR}/common/pickup.cpp
  ${PROJECT_SOURCE_DIR}/common/query_arguments.cpp
  ${PROJECT_SOURCE_DIR}/common/text.cpp)
# The request build's own sources, for its modules and for the programs that
# compile them in to call its functions directly.
set(ORVANTA_REQUEST_SOURCES
  ${PROJECT_SOURCE_DIR}/request/entry.cpp
  ${PROJECT_SOURCE_DIR}/request/fetch_worker.cpp
  ${PROJECT_SOURCE_DIR}/request/http_answer.cpp
  ${PROJECT_SOURCE_DIR}/request/http_get.cpp
  ${PROJECT_SOURCE_DIR}/request/query.cpp
  ${PROJECT_SOURCE_DIR}/request/query_line.cpp)
set(ORVANTA_PLATFORM_SOURCES
  ${PROJECT_SOURCE_DIR}/platform/address.cpp
  ${PROJECT_SOURCE_DIR}/platform/deadline.cpp
  ${PROJECT_SOURCE_DIR}/platform/memory.cpp
  ${PROJECT_SOURCE_DIR}/platform/tcp.cpp
  ${PROJECT_SOURCE_DIR}/platform/wait.cpp
  ${ORVANTA_PLATFORM_DIR}/lock.cpp
  ${ORVANTA_PLATFORM_DIR}/net.cpp
  ${ORVANTA_PLATFORM_DIR}/thread.cpp
  ${ORVANTA_PLATFORM_DIR}/time.cpp
  ${ORVANTA_PLATFORM_DIR}/wake.cpp
  ${ORVANTA_PROCESSOR_SOURCES})
set(ORVANTA_PLATFORM_MODULE_SOURCES ${ORVANTA_PLATFORM_DIR}/module.cpp)
set(ORVANTA_PLATFORM_HOST_SOURCES
  ${ORVANTA_PLATFORM_DIR}/loader.cpp
  ${ORVANTA_PLATFORM_DIR}/process.cpp)
# platform/ for the portable headers, the system's folder for its system.h.
set(ORVANTA_INCLUDE_DIRS ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform ${ORVANTA_PLATFORM_DIR})

# The library's common code and the platform layer as a static library, for
# test programs that call internal functions directly.
add_library(orvanta_core STATIC ${ORVANTA_COMMON_SOURCES} ${ORVANTA_PLATFORM_SOURCES})
target_include_directories(orvanta_core PUBLIC ${ORVANTA_INCLUDE_DIRS})
target_link_libraries(orvanta_core PUBLIC ${ORVANTA_PLATFORM_LIBRARIES})

# The host side of module loading, for the script host and the end-to-end tests.
add_library(orvanta_host_loader STATIC
  ${PROJECT_SOURCE_DIR}/host/script_host.cpp ${ORVANTA_PLATFORM_HOST_SOURCES})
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
  target_link_libraries(${target} PRIVATE ${ORVANTA_PLATFORM_LIBRARIES})
  if(WIN32)
    # The module neither throws nor catches. Without exceptions no C++ runtime
    # exception support is linked in, whose emergency pool the runtime
    # allocates at every load and never frees.
    target_compile_options(${target} PRIVATE -fno-exceptions)
    # Undecorated export names for the 32-bit __stdcall exports.
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  else()
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME orvanta
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  if(ARG_INSTALL_DIRECTORY)
    install(TARGETS ${target} LIBRARY DESTINATION ${ORVANTA_DIST_PLATFORM}/${ARG_INSTALL_DIRECTORY})
  endif()
endfunction()
