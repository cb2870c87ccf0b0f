// The upstream data server that --record forwards to.
#pragma once

#include <asio.hpp>
#include <functional>
#include <memory>
#include <string>

#include "server/net/server.h"

// How long an upstream exchange may take before it counts as failed.
constexpr int Upstream_Deadline_Ms = 60000;

using Upstream_Done = std::function<void(bool fetched, const std::string& answer)>;

// GETs target from the upstream server over HTTP/1.0 and calls done with the
// whole answer as sent (status line, headers, body), read up to
// Recorded_Answer_Limit; fetched is false when the exchange failed.
void Fetch_From_Upstream(Server& server, const std::string& target, Upstream_Done done);

// Connects socket to the upstream server's stream port and calls done with
// the outcome.
void Connect_Upstream_Stream(Server& server, const std::shared_ptr<asio::ip::tcp::socket>& socket,
                             const std::function<void(bool connected)>& done);
