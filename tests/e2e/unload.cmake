# Unloading either build with its background thread at work, load/unload
# cycles that must leave nothing behind, and a process that ends with a
# module's thread still at work.
set(unload_definitions
  TEST_HTTP_PORT=${ORVANTA_TEST_HTTP_PORT}
  TEST_STREAM_PORT=${ORVANTA_TEST_STREAM_PORT})

orvanta_e2e_program(exit_with_work_in_flight orvanta_request_e2e
  SOURCES exit_with_work_in_flight.cpp
  USES orvanta_streaming_e2e
  DEFINITIONS ${unload_definitions})

orvanta_e2e_suite(unload_e2e orvanta_request_e2e
  SOURCES unload_e2e_test.cpp
  USES orvanta_streaming_e2e exit_with_work_in_flight
  DEFINITIONS ${unload_definitions})
