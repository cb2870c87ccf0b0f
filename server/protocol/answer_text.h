// An HTTP answer as the data server writes it: the status, the body and
// whether it is CSV, and the whole text that goes on the connection.
#pragma once

#include <string>

struct Answer {
  int status = 200;
  std::string body;
  bool plain_text = false;  // a 200 answer is CSV unless this is set
  // The status line's reason phrase; the status's usual one when null.
  const char* reason = nullptr;
  // The Content-Type, when not the one plain_text chooses.
  const char* content_type = nullptr;
  std::string extra_headers = "";  // whole lines, each ending "\r\n"
};

// The 400 answer to a query that cannot be served, saying why.
Answer Bad_Query(const std::string& reason);

// The usual reason phrase of a status this server sends, "Error" for another.
const char* Reason_Phrase(int status);

// The status line, the headers, the blank line and the body.
std::string Http_Answer_Text(const Answer& answer);
