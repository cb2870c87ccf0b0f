# A C program built against the public header alone, by the preset's C
# compiler, loads each build and calls every export.
add_executable(c_client c_client.c)
target_include_directories(c_client PRIVATE ${PROJECT_SOURCE_DIR}/include)
# The header promises C99.
set_target_properties(c_client PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_link_libraries(c_client PRIVATE ${CMAKE_DL_LIBS})

orvanta_e2e_suite(c_client_e2e orvanta_request_e2e
  SOURCES c_client_e2e_test.cpp
  USES orvanta_streaming_e2e c_client
  DEFINITIONS TEST_HTTP_PORT=${ORVANTA_TEST_HTTP_PORT} TEST_STREAM_PORT=${ORVANTA_TEST_STREAM_PORT})
