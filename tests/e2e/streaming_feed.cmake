# The streaming build under a fast feed and under a flood of distinct keys.
# The suite measures how much slower than natively it runs here (under a
# sanitizer, Wine or the emulator) before its first feed, and slows its feeds
# and widens its time bounds by that; the native build is its reference.
if(CMAKE_CROSSCOMPILING OR ORVANTA_SANITIZED)
  set(native_build false)
else()
  set(native_build true)
endif()
orvanta_e2e_suite(streaming_feed_e2e orvanta_streaming_e2e
  SOURCES streaming_feed_e2e_test.cpp
  DEFINITIONS TEST_STREAM_PORT=${ORVANTA_TEST_STREAM_PORT} NATIVE_BUILD=${native_build})
