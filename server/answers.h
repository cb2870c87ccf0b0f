// What the data server answers on each server path: the data kind that the
// path's kind letter stands for, made from the decoded query.
#pragma once

#include <string>

#include "server/http_request.h"
#include "server/user_data.h"

struct Answer {
  int status = 200;
  std::string body;
  bool plain_text = false;  // a 200 answer is CSV unless this is set
};

// The answer to a GET of path with values. user_data, when not null, serves
// bars and ticks from the user's files. "/" gets the index page, and another
// unknown path 404.
Answer Make_Answer(const std::string& path, const Query_Values& values, const User_Data* user_data);

// A short text page: each server path with its kind letter and what it
// serves, and an example query.
Answer Index_Page();

// The status line, the headers, the blank line and the body.
std::string Http_Answer_Text(const Answer& answer);

// The reason phrase of a status this server sends.
const char* Status_Reason(int status);
