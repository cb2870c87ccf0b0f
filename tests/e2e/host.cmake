# The script host program against the fake servers, with both builds, and
# describing files of every platform. The host's own build targets the cache's
# data server, which --version and info name.
orvanta_e2e_suite(host_e2e orvanta_request_e2e
  SOURCES host_e2e_test.cpp
  USES orvanta_streaming_e2e orvanta-host
  DEFINITIONS TEST_HTTP_PORT=${ORVANTA_TEST_HTTP_PORT} TEST_STREAM_PORT=${ORVANTA_TEST_STREAM_PORT}
    TEST_VERSION="${PROJECT_VERSION}" TEST_PLATFORM="${ORVANTA_PLATFORM_NAME}"
    TEST_HOST_HTTP_SERVER="${ORVANTA_SERVER_HOST}:${ORVANTA_HTTP_PORT}"
    TEST_HOST_STREAM_SERVER="${ORVANTA_SERVER_ADDRESS}:${ORVANTA_STREAM_PORT}")
target_link_libraries(host_e2e PRIVATE orvanta_module_files)
