orvanta_e2e_suite(streaming_e2e orvanta_streaming_e2e
  SOURCES streaming_e2e_test.cpp
  DEFINITIONS TEST_STREAM_PORT=${ORVANTA_TEST_STREAM_PORT})

orvanta_export_check(streaming_exports orvanta_streaming Online_Init@4 Online_Subscribe@60 Online_Data@8)
# The same of the zip's kit/ module, which Windows builds ship too.
if(TARGET orvanta_streaming_offline)
  orvanta_export_check(streaming_offline_exports orvanta_streaming_offline Online_Init@4 Online_Subscribe@60 Online_Data@8)
endif()
