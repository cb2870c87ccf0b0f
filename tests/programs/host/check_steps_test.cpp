// check's pure steps: every failure has a status of its own that --help
// lists, and an answer is read as the request build files it.
#include "host/check_steps.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(CheckSteps, EachFailureHasItsOwnStatusListedInTheHelp) {
  const std::string help = Exit_Status_Lines();
  std::set<int> statuses;
  for (const Check_Failure failure :
       {Check_Failure::Not_Resolved, Check_Failure::Refused, Check_Failure::Connect_Timed_Out,
        Check_Failure::Silent, Check_Failure::Broken, Check_Failure::Bad_Status,
        Check_Failure::Empty_Body, Check_Failure::No_Line, Check_Failure::Too_Large,
        Check_Failure::Trickled, Check_Failure::Too_Many_Here}) {
    const int status = Failure_Status(failure);
    EXPECT_TRUE(statuses.insert(status).second) << status;
    EXPECT_NE(help.find("\n  " + std::to_string(status) + " "), std::string::npos) << status;
    EXPECT_NE(status, Exit_Done);
  }
  // Two ways of one fault share its status.
  EXPECT_EQ(Failure_Status(Check_Failure::Too_Long), Failure_Status(Check_Failure::Trickled));
  EXPECT_EQ(Failure_Status(Check_Failure::Too_Many), Failure_Status(Check_Failure::Too_Many_Here));
}

// Only a 503 with one of the kit server's reason phrases, exactly, names its
// client caps.
TEST(CheckSteps, A503NamesTheServersClientCapsByItsReasonPhrase) {
  const struct {
    const char* status_line;
    Check_Failure failure;
  } cases[] = {
      {"HTTP/1.0 503 Too many clients from one address", Check_Failure::Too_Many_Here},
      {"HTTP/1.1 503 Too many clients", Check_Failure::Too_Many},
      {"HTTP/1.0 503 Too many clients ", Check_Failure::Bad_Status},
      {"HTTP/1.0 503 too many clients", Check_Failure::Bad_Status},
      {"HTTP/1.0 503 Service Unavailable", Check_Failure::Bad_Status},
      {"HTTP/1.0 503", Check_Failure::Bad_Status},
      {"HTTP/1.0 429 Too many clients", Check_Failure::Bad_Status},
  };
  for (const auto& c : cases) {
    const Check_Answer read = Read_Check_Answer(std::string(c.status_line) + "\r\n\r\n");
    EXPECT_EQ(Turned_Away(read), c.failure) << c.status_line;
  }
}

TEST(CheckSteps, AnAnswerIsReadAsTheBuildFilesIt) {
  using namespace std::string_literals;
  struct Case {
    std::string answer;
    bool whole;
    int status;
    std::size_t body_length;
  };
  const Case cases[] = {
      {"HTTP/1.0 200 OK\r\nA: b\r\n\r\nA;B\n", true, 200, 4},
      {"HTTP/1.1 404 Not Found\r\n\r\nnone", true, 404, 4},
      {"HTTP/1.0 200 OK\r\n\r\n", true, 200, 0},
      // The body ends at a NUL, as the build's filing does.
      {"HTTP/1.0 200 OK\r\n\r\nab\0cd"s, true, 200, 2},
      {"HTTP/1.0 200 OK\r\nA: b\r\n", false, 0, 0},
      {"SSH-2.0-x\r\n\r\n", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    const Check_Answer read = Read_Check_Answer(c.answer);
    EXPECT_EQ(read.whole, c.whole) << c.answer;
    EXPECT_EQ(read.status, c.status) << c.answer;
    EXPECT_EQ(read.body_length, c.body_length) << c.answer;
  }
}

// An answer that ends too soon is told by its bytes, and by its body's once
// its header gives the body's length.
TEST(CheckSteps, AnAnswerCutShortTellsWhatArrived) {
  const struct {
    std::string answer;
    std::string told;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Le", "27 bytes"},
      {"HTTP/1.0 200 OK\r\n\r\npart", "23 bytes"},
      {"HTTP/1.0 200 OK\r\nContent-Length: x\r\n\r\npart", "42 bytes"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\ncut short",
       "9 of the 20 bytes of body its Content-Length gives"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n",
       "0 of the 20 bytes of body its Content-Length gives"},
  };
  for (const auto& c : cases) {
    Answer_Frame frame;
    Feed_Answer_Frame(c.answer.data(), c.answer.size(), &frame);
    EXPECT_EQ(Received_Text(c.answer.size(), frame), c.told) << c.answer;
  }
  EXPECT_EQ(Answer_Limit_Text(), "64 MiB");
}

}  // namespace
