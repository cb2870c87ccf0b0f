# The streaming build under a fast feed and under a flood of distinct keys.
# Under Wine, and far more for 32-bit Wine under the emulator, the library and
# the server run slower: the suite slows its feeds and widens its time bounds
# by this factor, checking the same behaviour.
# The fast feed's intake costs far more under Wine than natively (about 30
# times the processor time per MB measured under 64-bit Wine, several times
# that again under the emulator), so its rate comes down by a factor of its own.
if(NOT CMAKE_CROSSCOMPILING)
  set(feed_slowdown 1)
  set(intake_slowdown 1)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(feed_slowdown 10)
  set(intake_slowdown 50)
else()
  set(feed_slowdown 2)
  set(intake_slowdown 5)
endif()

orvanta_e2e_suite(streaming_feed_e2e orvanta_streaming_e2e
  SOURCES streaming_feed_e2e_test.cpp
  DEFINITIONS TEST_STREAM_PORT=${ORVANTA_TEST_STREAM_PORT} FEED_SLOWDOWN=${feed_slowdown}
    INTAKE_SLOWDOWN=${intake_slowdown})
