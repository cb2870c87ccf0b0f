// The admission of clients by the two caps, without a socket: loopback
// clients are all this machine's own and are held by the whole cap alone.
#include <gtest/gtest.h>


#include "server/net/listening.h"

namespace {

TEST(Listening, CapsEachForeignAddressAtAQuarterAndLoopbackOnlyInAll) {
  struct Step {
    bool release;  // releases one client of address in place of admitting
    const char* address;
    int times;
    Admission expected;  // of each admission
  };
  const Step steps[] = {
      {false, "192.0.2.7", 64, Admission::Admitted},
      {false, "192.0.2.7", 1, Admission::Too_Many_From_Peer},
      {false, "2001:db8::5", 64, Admission::Admitted},
      {false, "2001:db8::5", 1, Admission::Too_Many_From_Peer},
      {false, "128.0.0.1", 64, Admission::Admitted},
      {false, "128.0.0.1", 1, Admission::Too_Many_From_Peer},
      // Loopback in every form, well past a quarter from one address.
      {false, "127.0.0.1", 40, Admission::Admitted},
      {false, "127.9.8.7", 8, Admission::Admitted},
      {false, "::1", 8, Admission::Admitted},
      {false, "::ffff:127.0.0.1", 8, Admission::Admitted},
      {false, "127.0.0.1", 1, Admission::Too_Many},
      {false, "198.51.100.1", 1, Admission::Too_Many},
      {true, "192.0.2.7", 1, Admission::Admitted},
      {false, "192.0.2.7", 1, Admission::Admitted},
      {false, "192.0.2.7", 1, Admission::Too_Many},
      {true, "127.0.0.1", 1, Admission::Admitted},
      {false, "198.51.100.1", 1, Admission::Admitted},
  };
  Client_Tally tally;
  for (const Step& step : steps) {
    const asio::ip::address address = asio::ip::make_address(step.address);
    for (int i = 0; i < step.times; ++i) {
      if (step.release) {
        Release_Client(tally, address);
      } else {
        ASSERT_EQ(Admit_Client(tally, address), step.expected) << step.address << " #" << i + 1;
      }
    }
  }
  EXPECT_EQ(tally.total, Client_Limit);
  // Loopback clients leave no count by address behind.
  EXPECT_EQ(tally.by_address.size(), 4U);
}

TEST(Listening, TheHttpAnswerOfEachCapNamesIt) {
  EXPECT_STREQ(Turned_Away_Reason(Admission::Too_Many_From_Peer),
               "Too many clients from one address");
  EXPECT_STREQ(Turned_Away_Reason(Admission::Too_Many), "Too many clients");
}

}  // namespace
