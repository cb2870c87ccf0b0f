add_executable(request_e2e
  request_e2e_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/fake_http_server.cpp)
target_include_directories(request_e2e PRIVATE ${PROJECT_SOURCE_DIR} ${ASIO_INCLUDE_DIR})
target_compile_definitions(request_e2e PRIVATE
  ASIO_STANDALONE
  REQUEST_MODULE="$<TARGET_FILE:orvanta_request_e2e>"
  TEST_HTTP_PORT=${ORVANTA_TEST_HTTP_PORT}
  TEST_STALL_LIMIT_MS=${ORVANTA_TEST_STALL_LIMIT_MS})
target_link_libraries(request_e2e PRIVATE orvanta_host_loader GTest::gtest_main Threads::Threads)
add_dependencies(request_e2e orvanta_request_e2e)
gtest_discover_tests(request_e2e DISCOVERY_MODE PRE_TEST PROPERTIES RUN_SERIAL TRUE)

add_test(NAME request_exports
  COMMAND ${PROJECT_SOURCE_DIR}/tests/check_exports.sh $<TARGET_FILE:orvanta_request>
          InitDLL Send_Query Receive_Information)
