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
# Each build's own sources.
set(ORVANTA_REQUEST_SOURCES
  ${PROJECT_SOURCE_DIR}/request/entry.cpp
  ${PROJECT_SOURCE_DIR}/request/fetch_worker.cpp
  ${PROJECT_SOURCE_DIR}/request/http_answer.cpp
  ${PROJECT_SOURCE_DIR}/request/http_get.cpp
  ${PROJECT_SOURCE_DIR}/request/query.cpp
  ${PROJECT_SOURCE_DIR}/request/query_line.cpp)
set(ORVANTA_STREAMING_SOURCES
  ${PROJECT_SOURCE_DIR}/streaming/connection.cpp
  ${PROJECT_SOURCE_DIR}/streaming/entry.cpp
  ${PROJECT_SOURCE_DIR}/streaming/kept_subscriptions.cpp
  ${PROJECT_SOURCE_DIR}/streaming/line_splitter.cpp
  ${PROJECT_SOURCE_DIR}/streaming/stream_reader.cpp
  ${PROJECT_SOURCE_DIR}/streaming/subscription.cpp)
set(ORVANTA_PLATFORM_SOURCES
  ${PROJECT_SOURCE_DIR}/platform/address.cpp
  ${PROJECT_SOURCE_DIR}/platform/deadline.cpp
  ${PROJECT_SOURCE_DIR}/platform/allocation.cpp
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

# The library is compiled once per build configuration, as position-independent
# objects: the common code with the platform layer, each build's own sources,
# and the hook that runs at unload. Every module variant links the same
# objects; only its settings file (build_settings.cpp) is compiled per variant.
# Each is built only where something links it.
add_library(orvanta_core_objects OBJECT EXCLUDE_FROM_ALL
  ${ORVANTA_COMMON_SOURCES} ${ORVANTA_PLATFORM_SOURCES})
add_library(orvanta_request_objects OBJECT EXCLUDE_FROM_ALL ${ORVANTA_REQUEST_SOURCES})
add_library(orvanta_streaming_objects OBJECT EXCLUDE_FROM_ALL ${ORVANTA_STREAMING_SOURCES})
add_library(orvanta_module_objects OBJECT EXCLUDE_FROM_ALL ${ORVANTA_PLATFORM_MODULE_SOURCES})
foreach(objects orvanta_core_objects orvanta_request_objects orvanta_streaming_objects
                orvanta_module_objects)
  target_include_directories(${objects} PUBLIC ${ORVANTA_INCLUDE_DIRS})
  if(WIN32)
    # The library neither throws nor catches. Without exceptions no C++
    # runtime exception support is linked into a module, whose emergency pool
    # the runtime allocates at every load and never frees.
    target_compile_options(${objects} PRIVATE -fno-exceptions)
  endif()
endforeach()

# The same objects as static libraries, for programs that call the library's
# functions directly: each takes only the files it uses, so a program may use
# parts of both builds. Such a program links one orvanta_settings library too.
add_library(orvanta_core STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:orvanta_core_objects>)
target_include_directories(orvanta_core PUBLIC ${ORVANTA_INCLUDE_DIRS})
target_link_libraries(orvanta_core PUBLIC ${ORVANTA_PLATFORM_LIBRARIES})
foreach(build request streaming)
  add_library(orvanta_${build}_core STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:orvanta_${build}_objects>)
  target_link_libraries(orvanta_${build}_core PUBLIC orvanta_core)
endforeach()

# The host side of module loading, for the script host and the end-to-end tests.
add_library(orvanta_host_loader STATIC
  ${PROJECT_SOURCE_DIR}/host/script_host.cpp ${ORVANTA_PLATFORM_HOST_SOURCES})
target_include_directories(orvanta_host_loader PUBLIC ${ORVANTA_INCLUDE_DIRS})
target_link_libraries(orvanta_host_loader PUBLIC ${CMAKE_DL_LIBS})

# orvanta_settings_definitions(<variable> [SERVER_HOST <name>] [SERVER_ADDRESS <ipv4>]
#                              [HTTP_PORT <port>] [STREAM_PORT <port>]
#                              [DEFINITIONS <defs...>])
# Sets <variable> to the definitions build_settings.cpp is compiled with: the
# data server of the cache unless others are given, and any further settings.
function(orvanta_settings_definitions variable)
  cmake_parse_arguments(ARG "" "SERVER_HOST;SERVER_ADDRESS;HTTP_PORT;STREAM_PORT" "DEFINITIONS" ${ARGN})
  foreach(setting SERVER_HOST SERVER_ADDRESS HTTP_PORT STREAM_PORT)
    if(NOT ARG_${setting})
      set(ARG_${setting} ${ORVANTA_${setting}})
    endif()
  endforeach()
  set(${variable}
    ORVANTA_SERVER_HOST="${ARG_SERVER_HOST}"
    ORVANTA_SERVER_ADDRESS="${ARG_SERVER_ADDRESS}"
    ORVANTA_HTTP_PORT=${ARG_HTTP_PORT}
    ORVANTA_STREAM_PORT=${ARG_STREAM_PORT}
    ${ARG_DEFINITIONS}
    PARENT_SCOPE)
endfunction()

# orvanta_settings(<target> <settings as for orvanta_settings_definitions...>)
# The settings file compiled with the given settings, as an object library for
# a program that links the library's static libraries.
function(orvanta_settings target)
  orvanta_settings_definitions(definitions ${ARGN})
  add_library(${target} OBJECT ${PROJECT_SOURCE_DIR}/common/build_settings.cpp)
  target_include_directories(${target} PRIVATE ${ORVANTA_INCLUDE_DIRS})
  target_compile_definitions(${target} PRIVATE ${definitions})
endfunction()

# orvanta_module(<target> BUILD <request|streaming> OUTPUT_DIRECTORY <dir>
#                [INSTALL_DIRECTORY <dir under dist/<platform>>]
#                <settings as for orvanta_settings_definitions...>)
# Links one module file named orvanta from the given build's objects and its
# own settings file.
function(orvanta_module target)
  cmake_parse_arguments(ARG "" "BUILD;OUTPUT_DIRECTORY;INSTALL_DIRECTORY" "" ${ARGN})
  orvanta_settings_definitions(definitions ${ARG_UNPARSED_ARGUMENTS})
  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/common/build_settings.cpp)
  target_include_directories(${target} PRIVATE ${ORVANTA_INCLUDE_DIRS})
  target_compile_definitions(${target} PRIVATE ${definitions})
  target_link_libraries(${target} PRIVATE
    orvanta_${ARG_BUILD}_objects orvanta_core_objects orvanta_module_objects
    ${ORVANTA_PLATFORM_LIBRARIES})
  if(WIN32)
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
