# What make release (tools/release.py) reads of a build: the version, the
# data server the build is for, the kit's server on this machine that its
# kit/ modules (Windows) are built for, the label that names a release for
# another server than the default one, and the tools that split out and read a file's
# debug information. Written at configuration, into release.txt in the build
# folder.
#
# The label is empty for the default server. Otherwise it is the host, then
# the address unless the host implies it, then http<port> and stream<port>
# for ports other than the defaults, joined by '-': "data.example.com",
# "127.0.0.1-http8080", "data.example.com-203.0.113.5-stream9000". A host
# name implies the default address; a host given as an address implies that
# address. Since the host always comes first and each further part has a form
# of its own, a label names one server, unless a host name itself ends in
# such a part.

set(orvanta_label_parts)
if(NOT (ORVANTA_SERVER_HOST STREQUAL ORVANTA_DEFAULT_SERVER_HOST AND
        ORVANTA_SERVER_ADDRESS STREQUAL ORVANTA_DEFAULT_SERVER_ADDRESS AND
        ORVANTA_HTTP_PORT STREQUAL ORVANTA_DEFAULT_HTTP_PORT AND
        ORVANTA_STREAM_PORT STREQUAL ORVANTA_DEFAULT_STREAM_PORT))
  list(APPEND orvanta_label_parts ${ORVANTA_SERVER_HOST})
  if(ORVANTA_SERVER_HOST MATCHES "^[0-9.]+$")
    set(orvanta_implied_address ${ORVANTA_SERVER_HOST})
  else()
    set(orvanta_implied_address ${ORVANTA_DEFAULT_SERVER_ADDRESS})
  endif()
  if(NOT ORVANTA_SERVER_ADDRESS STREQUAL orvanta_implied_address)
    list(APPEND orvanta_label_parts ${ORVANTA_SERVER_ADDRESS})
  endif()
  if(NOT ORVANTA_HTTP_PORT STREQUAL ORVANTA_DEFAULT_HTTP_PORT)
    list(APPEND orvanta_label_parts http${ORVANTA_HTTP_PORT})
  endif()
  if(NOT ORVANTA_STREAM_PORT STREQUAL ORVANTA_DEFAULT_STREAM_PORT)
    list(APPEND orvanta_label_parts stream${ORVANTA_STREAM_PORT})
  endif()
endif()
list(JOIN orvanta_label_parts "-" orvanta_label)

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/release.txt @ONLY CONTENT [[
version=@PROJECT_VERSION@
label=@orvanta_label@
http_server=@ORVANTA_SERVER_HOST@:@ORVANTA_HTTP_PORT@
stream_server=@ORVANTA_SERVER_ADDRESS@:@ORVANTA_STREAM_PORT@
kit_http_server=127.0.0.1:@ORVANTA_DEMO_HTTP_PORT@
kit_stream_server=127.0.0.1:@ORVANTA_DEMO_STREAM_PORT@
platform=@ORVANTA_PLATFORM_NAME@
dist_platform=@ORVANTA_DIST_PLATFORM@
cxx_compiler=@CMAKE_CXX_COMPILER@
objcopy=@CMAKE_OBJCOPY@
strip=@CMAKE_STRIP@
readelf=@CMAKE_READELF@
objdump=@CMAKE_OBJDUMP@
]])

# orvanta_demo_cmd(<output> <http port> <stream port>)
# The Windows demo (tools/demo.cmd.in), which runs orvanta-server.exe on
# those ports and loads the kit's DLLs built for them (kit/ beside the DLLs
# users install), whatever server those are built for.
function(orvanta_demo_cmd output http_port stream_port)
  set(ORVANTA_DEMO_CMD_HTTP_PORT ${http_port})
  set(ORVANTA_DEMO_CMD_STREAM_PORT ${stream_port})
  # cmd reads a batch file's labels reliably only with CRLF line ends.
  configure_file(${PROJECT_SOURCE_DIR}/tools/demo.cmd.in ${output} @ONLY NEWLINE_STYLE CRLF)
endfunction()

# The zip's demo.cmd, for this build's kit DLLs.
if(WIN32)
  orvanta_demo_cmd(${PROJECT_BINARY_DIR}/demo.cmd ${ORVANTA_DEMO_HTTP_PORT} ${ORVANTA_DEMO_STREAM_PORT})
endif()
