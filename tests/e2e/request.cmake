# Resident memory says nothing under the sanitizers, whose allocators keep
# freed blocks in quarantine: the pile of answers checks memory only in
# uninstrumented builds.
if(ORVANTA_SANITIZED)
  set(request_check_memory 0)
else()
  set(request_check_memory 1)
endif()
# Under Wine, and far more under 32-bit Wine's emulation, large answers take
# long, and under ThreadSanitizer seconds each: the pile is smaller there,
# though still past the results' budget.
if(CMAKE_CROSSCOMPILING)
  set(request_pile_answers 6)
elseif(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
  set(request_pile_answers 8)
else()
  set(request_pile_answers 20)
endif()

orvanta_e2e_suite(request_e2e orvanta_request_e2e
  SOURCES request_e2e_test.cpp
  DEFINITIONS
    TEST_HTTP_PORT=${ORVANTA_TEST_HTTP_PORT}
    TEST_STALL_LIMIT_MS=${ORVANTA_TEST_STALL_LIMIT_MS}
    TEST_EXCHANGE_LIMIT_MS=${ORVANTA_TEST_EXCHANGE_LIMIT_MS}
    TEST_LOOKUP_DELAY_MS=${ORVANTA_TEST_LOOKUP_DELAY_MS}
    TEST_PILE_ANSWERS=${request_pile_answers}
    CHECK_RESIDENT_MEMORY=${request_check_memory}
    SLOW_LOOKUP_MODULE_FILE="$<TARGET_FILE:orvanta_request_slow_lookup>")
add_dependencies(request_e2e orvanta_request_slow_lookup)

orvanta_export_check(request_exports orvanta_request InitDLL@4 Send_Query@60 Receive_Information@8)
# The same of the zip's kit/ module, which Windows builds ship too.
if(TARGET orvanta_request_offline)
  orvanta_export_check(request_offline_exports orvanta_request_offline InitDLL@4 Send_Query@60 Receive_Information@8)
endif()
