// The admission of clients by the two caps, without a socket: loopback
// clients are all this machine's own and are held by the whole cap alone.
#include <gtest/gtest.h>

#include "server/net/listening.h"

namespace {

TEST(Listening, CapsEachForeignAddressAtAQuarterAndLoopbackOnlyInAll) {
  struct Case {
    const char* address;
    std::size_t others;  // clients of other addresses served already
    std::size_t clients;
    Admission last;  // of the last client; each one before it is admitted
  };
  const Case cases[] = {
      {"192.0.2.7", 0, 64, Admission::Admitted},
      {"192.0.2.7", 0, 65, Admission::Too_Many_From_Peer},
      {"2001:db8::5", 0, 65, Admission::Too_Many_From_Peer},
      {"::ffff:192.0.2.7", 0, 65, Admission::Too_Many_From_Peer},
      {"128.0.0.1", 0, 65, Admission::Too_Many_From_Peer},
      {"127.0.0.1", 0, 256, Admission::Admitted},
      {"127.0.0.1", 0, 257, Admission::Too_Many},
      {"127.9.8.7", 0, 256, Admission::Admitted},
      {"::1", 0, 256, Admission::Admitted},
      {"::ffff:127.0.0.1", 0, 256, Admission::Admitted},
      {"192.0.2.7", 250, 7, Admission::Too_Many},
      {"::1", 200, 57, Admission::Too_Many},
  };
  for (const Case& c : cases) {
    const asio::ip::address address = asio::ip::make_address(c.address);
    Client_Tally tally;
    tally.total = c.others;
    for (std::size_t i = 1; i < c.clients; ++i) {
      ASSERT_EQ(Admit_Client(tally, address), Admission::Admitted) << c.address << " #" << i;
    }
    EXPECT_EQ(Admit_Client(tally, address), c.last) << c.address << " #" << c.clients;
    // Releasing every client admitted leaves no count behind.
    const std::size_t admitted = c.clients - (c.last == Admission::Admitted ? 0 : 1);
    for (std::size_t i = 0; i < admitted; ++i) Release_Client(tally, address);
    EXPECT_EQ(tally.total, c.others) << c.address;
    EXPECT_TRUE(tally.by_address.empty()) << c.address;
  }
}

TEST(Listening, TheHttpAnswerOfEachCapNamesIt) {
  EXPECT_STREQ(Turned_Away_Reason(Admission::Too_Many_From_Peer),
               "Too many clients from one address");
  EXPECT_STREQ(Turned_Away_Reason(Admission::Too_Many), "Too many clients");
}

}  // namespace
