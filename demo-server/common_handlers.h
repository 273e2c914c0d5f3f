// What both ports of the demo server do around every route: the library's
// limits and socket options, CORS for the client's origins, preflights answered
// before routing, and the JSON error body for failures the library answers
// itself (unknown paths, oversized bodies, a throwing handler).
#pragma once

#include <cstddef>

#include <httplib.h>

namespace gw::demo {

void install_common_handlers(httplib::Server& server, std::size_t max_body);

// Answers an OPTIONS request for any path; anything else stays unhandled.
// A pre-routing handler of its own must call this first.
httplib::Server::HandlerResponse preflight(const httplib::Request& req, httplib::Response& res);

}  // namespace gw::demo
