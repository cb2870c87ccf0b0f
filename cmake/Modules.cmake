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
  ${PROJECT_SOURCE_DIR}/request/query_line.cpp
  ${PROJECT_SOURCE_DIR}/request/results.cpp)
set(ORVANTA_STREAMING_SOURCES
  ${PROJECT_SOURCE_DIR}/streaming/connection.cpp
  ${PROJECT_SOURCE_DIR}/streaming/entry.cpp
  ${PROJECT_SOURCE_DIR}/streaming/intake_pace.cpp
  ${PROJECT_SOURCE_DIR}/streaming/kept_subscriptions.cpp
  ${PROJECT_SOURCE_DIR}/streaming/line_splitter.cpp
  ${PROJECT_SOURCE_DIR}/streaming/stream_reader.cpp
  ${PROJECT_SOURCE_DIR}/streaming/subscription.cpp
  ${PROJECT_SOURCE_DIR}/streaming/subscription_line.cpp)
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
# include/ for the public header, platform/ for the portable headers, the system's folder for its system.h.
set(ORVANTA_INCLUDE_DIRS ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/platform
  ${ORVANTA_PLATFORM_DIR})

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

# The host side of module loading, with the texts it passes, for the script
# host and the end-to-end tests.
add_library(orvanta_host_loader STATIC
  ${PROJECT_SOURCE_DIR}/host/script_host.cpp ${PROJECT_SOURCE_DIR}/host/wide_text.cpp
  ${ORVANTA_PLATFORM_HOST_SOURCES})
target_include_directories(orvanta_host_loader PUBLIC ${ORVANTA_INCLUDE_DIRS})
target_link_libraries(orvanta_host_loader PUBLIC ${CMAKE_DL_LIBS})

# The platform a build makes its files for, as orvanta-host info and
# --version name it: <system>-<processor>.
if(WIN32)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(ORVANTA_PLATFORM_NAME windows-x86_64)
  else()
    set(ORVANTA_PLATFORM_NAME windows-x86)
  endif()
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" ORVANTA_PLATFORM_NAME)
endif()

# orvanta_check_server(<host> <address> <http port> <stream port>)
# Stops the configuration, with the reason, at a data server setting that is
# not what it must be: the values go into C strings and version resources.
function(orvanta_check_server host address http_port stream_port)
  string(LENGTH "${host}" host_length)
  if(NOT host MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$" OR host_length GREATER 253)
    message(FATAL_ERROR "SERVER_HOST '${host}' is not a host name (letters, digits, '.' and '-')")
  endif()
  set(octet "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")
  if(NOT address MATCHES "^${octet}\\.${octet}\\.${octet}\\.${octet}$")
    message(FATAL_ERROR "SERVER_ADDRESS '${address}' is not a dotted IPv4 address")
  endif()
  foreach(port_name HTTP_PORT STREAM_PORT)
    string(TOLOWER ${port_name} variable)
    set(port "${${variable}}")
    if(NOT port MATCHES "^[1-9][0-9]*$" OR port GREATER 65535)
      message(FATAL_ERROR "${port_name} '${port}' is not a port (1 to 65535)")
    endif()
  endforeach()
endfunction()

# orvanta_settings_definitions(<variable> [SERVER_HOST <name>] [SERVER_ADDRESS <ipv4>]
#                              [HTTP_PORT <port>] [STREAM_PORT <port>]
#                              [DEFINITIONS <defs...>])
# Sets <variable> to the definitions build_settings.cpp is compiled with: the
# data server of the cache unless others are given, the version and platform,
# and any further settings. Sets <variable>_HTTP_SERVER and
# <variable>_STREAM_SERVER to the two servers as host:port.
function(orvanta_settings_definitions variable)
  cmake_parse_arguments(ARG "" "SERVER_HOST;SERVER_ADDRESS;HTTP_PORT;STREAM_PORT" "DEFINITIONS" ${ARGN})
  foreach(setting SERVER_HOST SERVER_ADDRESS HTTP_PORT STREAM_PORT)
    if(NOT ARG_${setting})
      set(ARG_${setting} ${ORVANTA_${setting}})
    endif()
  endforeach()
  orvanta_check_server("${ARG_SERVER_HOST}" "${ARG_SERVER_ADDRESS}" "${ARG_HTTP_PORT}" "${ARG_STREAM_PORT}")
  set(${variable}
    ORVANTA_SERVER_HOST="${ARG_SERVER_HOST}"
    ORVANTA_SERVER_ADDRESS="${ARG_SERVER_ADDRESS}"
    ORVANTA_HTTP_PORT=${ARG_HTTP_PORT}
    ORVANTA_STREAM_PORT=${ARG_STREAM_PORT}
    ORVANTA_VERSION="${PROJECT_VERSION}"
    ORVANTA_PLATFORM_NAME="${ORVANTA_PLATFORM_NAME}"
    ${ARG_DEFINITIONS}
    PARENT_SCOPE)
  set(${variable}_HTTP_SERVER "${ARG_SERVER_HOST}:${ARG_HTTP_PORT}" PARENT_SCOPE)
  set(${variable}_STREAM_SERVER "${ARG_SERVER_ADDRESS}:${ARG_STREAM_PORT}" PARENT_SCOPE)
endfunction()

# orvanta_build_facts(<target> BUILD <name> DESCRIPTION <text>
#                     [HTTP_SERVER <host:port>] [STREAM_SERVER <address:port>])
# Writes what a module or program is into its file, where a reader finds it
# without loading the file: on Windows a version resource (Explorer's
# Properties, any resource reader), elsewhere an ELF note. Both hold the same
# facts text, "build=<name>;version=<version>[;http=<host:port>][;stream=<address:port>]",
# which orvanta-host info reads.
function(orvanta_build_facts target)
  cmake_parse_arguments(ARG "" "BUILD;DESCRIPTION;HTTP_SERVER;STREAM_SERVER" "" ${ARGN})
  set(FACTS "build=${ARG_BUILD};version=${PROJECT_VERSION}")
  set(servers)
  if(ARG_HTTP_SERVER)
    string(APPEND FACTS ";http=${ARG_HTTP_SERVER}")
    list(APPEND servers "${ARG_HTTP_SERVER} (HTTP)")
  endif()
  if(ARG_STREAM_SERVER)
    string(APPEND FACTS ";stream=${ARG_STREAM_SERVER}")
    list(APPEND servers "${ARG_STREAM_SERVER} (stream)")
  endif()
  list(JOIN servers " and " SERVERS)
  set(DESCRIPTION "${ARG_DESCRIPTION}")
  set(BUILD "${ARG_BUILD}")
  set(FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  get_target_property(type ${target} TYPE)
  if(WIN32)
    # The version resource's file type: an application or a library.
    if(type STREQUAL "EXECUTABLE")
      set(FILE_TYPE 1)
    else()
      set(FILE_TYPE 2)
    endif()
    string(REPLACE "." "," VERSION_WORDS "${PROJECT_VERSION}.0")
    set(template ${PROJECT_SOURCE_DIR}/platform/win32/build_facts.rc.in)
    set(facts_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_facts.rc)
  else()
    set(template ${PROJECT_SOURCE_DIR}/platform/posix/build_facts.cpp.in)
    set(facts_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_facts.cpp)
  endif()
  # The file's own name, for OriginalFilename, is known only at generation.
  configure_file(${template} ${facts_file}.in @ONLY)
  file(GENERATE OUTPUT ${facts_file} INPUT ${facts_file}.in)
  target_sources(${target} PRIVATE ${facts_file})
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
  if(ARG_BUILD STREQUAL "request")
    orvanta_build_facts(${target} BUILD request HTTP_SERVER ${definitions_HTTP_SERVER}
      DESCRIPTION "orvanta request build, for the data server ${definitions_HTTP_SERVER}")
  else()
    orvanta_build_facts(${target} BUILD streaming STREAM_SERVER ${definitions_STREAM_SERVER}
      DESCRIPTION "orvanta streaming build, for the data server ${definitions_STREAM_SERVER}")
  endif()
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
