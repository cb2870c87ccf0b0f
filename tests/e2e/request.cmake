orvanta_e2e_suite(request_e2e orvanta_request_e2e
  SOURCES request_e2e_test.cpp ${PROJECT_SOURCE_DIR}/tests/support/fake_http_server.cpp
  DEFINITIONS
    TEST_HTTP_PORT=${ORVANTA_TEST_HTTP_PORT}
    TEST_STALL_LIMIT_MS=${ORVANTA_TEST_STALL_LIMIT_MS}
    TEST_LOOKUP_DELAY_MS=${ORVANTA_TEST_LOOKUP_DELAY_MS}
    SLOW_LOOKUP_MODULE_FILE="$<TARGET_FILE:orvanta_request_slow_lookup>")
add_dependencies(request_e2e orvanta_request_slow_lookup)

orvanta_export_check(request_exports orvanta_request InitDLL@4 Send_Query@60 Receive_Information@8)
