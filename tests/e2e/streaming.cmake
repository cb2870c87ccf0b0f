orvanta_e2e_suite(streaming_e2e orvanta_streaming_e2e
  SOURCES streaming_e2e_test.cpp ${PROJECT_SOURCE_DIR}/tests/support/fake_stream_server.cpp
  DEFINITIONS TEST_STREAM_PORT=${ORVANTA_TEST_STREAM_PORT})

add_test(NAME streaming_exports
  COMMAND ${PROJECT_SOURCE_DIR}/tests/check_exports.sh $<TARGET_FILE:orvanta_streaming>
          Online_Init Online_Subscribe Online_Data)
