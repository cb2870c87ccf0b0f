# The streaming build under a fast feed and under a flood of distinct keys.
# Under Wine, and far more for 32-bit Wine under the emulator, the library and
# the server run slower: the suite slows its feeds and widens its time bounds
# by this factor, checking the same behaviour.
if(NOT CMAKE_CROSSCOMPILING)
  set(feed_slowdown 1)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(feed_slowdown 10)
else()
  set(feed_slowdown 2)
endif()

orvanta_e2e_suite(streaming_feed_e2e orvanta_streaming_e2e
  SOURCES streaming_feed_e2e_test.cpp
  DEFINITIONS TEST_STREAM_PORT=${ORVANTA_TEST_STREAM_PORT} FEED_SLOWDOWN=${feed_slowdown})
