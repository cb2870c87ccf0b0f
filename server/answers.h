// What the data server answers on each server path: the data kind that the
// path's kind letter stands for, made from the decoded query.
#pragma once

#include <string>

#include "server/http_request.h"
#include "server/user_data.h"

struct Answer {
  int status = 200;
  std::string body;
};

// The answer to a GET of path with values. user_data, when not null, serves
// bars and ticks from the user's files. An unknown path gets 404.
Answer Make_Answer(const std::string& path, const Query_Values& values, const User_Data* user_data);

// The status line, the headers, the blank line and the body.
std::string Http_Answer_Text(const Answer& answer);

// The reason phrase of a status this server sends.
const char* Status_Reason(int status);
