// What the data server answers on each server path: the data kind that the
// path's kind letter stands for, made from the decoded query.
#pragma once

#include <string>

#include "server/protocol/answer_text.h"
#include "server/protocol/http_request.h"
#include "server/sources/user_data.h"

// The answer to a GET of path with values. user_data, when not null, serves
// bars and ticks from the user's files. "/" gets the index page, and another
// unknown path 404.
Answer Make_Answer(const std::string& path, const Query_Values& values, const User_Data* user_data);

// The kind letter that server path stands for, or '\0' for a path that is
// not a server path.
char Path_Kind(const std::string& path);

// The name of the data kind's letter ("bars", "quote"), empty for a letter
// the table does not hold.
std::string Kind_Name(char kind);

// Whether the answer to kind may be long to make (bars, ticks, deals), as its
// row of the kind table says; false for a letter the table does not hold.
bool Is_Bulky_Kind(char kind);

// A short text page: each server path with its kind letter and what it
// serves, and an example query.
Answer Index_Page();
