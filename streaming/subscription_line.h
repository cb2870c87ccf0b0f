// The line Online_Subscribe sends for its converted arguments. Pure: no
// socket, clock or lock inside, so orvanta-host check sends the same bytes.
#pragma once

#include <cstddef>

#include "common/query_arguments.h"
#include "streaming/kept_subscriptions.h"

// Formats the subscription line into line, NUL-terminated, and returns its
// length, its line end included; 0 when the build sends none: a refused kind
// letter, a line too long, or a field that holds a line break.
std::size_t Subscription_Line(const Query_Arguments& arguments,
                              char (&line)[Subscription_Line_Size]);
