# The script host program against the fake servers, with both builds.
orvanta_e2e_suite(host_e2e orvanta_request_e2e
  SOURCES host_e2e_test.cpp
  USES orvanta_streaming_e2e orvanta-host
  DEFINITIONS TEST_HTTP_PORT=${ORVANTA_TEST_HTTP_PORT} TEST_STREAM_PORT=${ORVANTA_TEST_STREAM_PORT})
