# Header-only libraries installed for the build machine (uthash, Asio,
# nlohmann JSON) serve
# a cross build too. Only their own headers go on its include path, through
# links in the build folder: the rest of /usr/include is the build machine's
# system, which a cross compiler must never see.
set(ORVANTA_CROSS_HEADERS ${CMAKE_BINARY_DIR}/cross-headers)
file(MAKE_DIRECTORY ${ORVANTA_CROSS_HEADERS})
foreach(header uthash.h asio.hpp asio nlohmann)
  find_path(host_dir_${header} ${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(host_dir_${header})
    file(CREATE_LINK ${host_dir_${header}}/${header} ${ORVANTA_CROSS_HEADERS}/${header} SYMBOLIC)
  endif()
endforeach()
include_directories(SYSTEM ${ORVANTA_CROSS_HEADERS})
# Debug information names these headers where they really are.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${ORVANTA_CROSS_HEADERS}=/usr/include>)
set(ASIO_INCLUDE_DIR ${ORVANTA_CROSS_HEADERS} CACHE PATH "Asio's headers")
set(NLOHMANN_JSON_INCLUDE_DIR ${ORVANTA_CROSS_HEADERS} CACHE PATH "nlohmann JSON's headers")
