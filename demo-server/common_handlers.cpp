#include "demo-server/common_handlers.h"

#include <sys/socket.h>

#include <regex>
#include <string>

#include "demo-server/world.h"

namespace gw::demo {

namespace {

constexpr char kAllowHeaders[] = "authorization, x-school-id, content-type";
constexpr char kExposeHeaders[] = "set-auth-token, x-request-id";

// The desktop shell's app-protocol origin and the demo's own loopback origins.
bool allowed_origin(const std::string& origin) {
  static const std::regex kAllowed(
      R"(^(gradewise://[a-z0-9.-]+|https?://(127\.0\.0\.1|localhost|\[::1\])(:\d{1,5})?)$)");
  return std::regex_match(origin, kAllowed);
}

void add_cors(const httplib::Request& req, httplib::Response& res) {
  std::string origin = req.get_header_value("Origin");
  if (origin.empty() || !allowed_origin(origin)) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Allow-Credentials", "true");
  res.set_header("Access-Control-Expose-Headers", kExposeHeaders);
  res.set_header("Vary", "Origin");
}

}  // namespace

// Preflights are answered before routing, for every path.
httplib::Server::HandlerResponse preflight(const httplib::Request& req, httplib::Response& res) {
  request_id(res);
  if (req.method != "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
  std::string origin = req.get_header_value("Origin");
  if (!origin.empty() && allowed_origin(origin)) {
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", kAllowHeaders);
    res.set_header("Access-Control-Max-Age", "600");
  }
  res.status = 204;
  return httplib::Server::HandlerResponse::Handled;
}

void install_common_handlers(httplib::Server& server, std::size_t max_body) {
  server.set_payload_max_length(max_body);
  // The library's default also sets SO_REUSEPORT, which would let a second
  // server share a port that is already in use instead of failing clearly.
  server.set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_pre_routing_handler(preflight);
  server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) { add_cors(req, res); });
  server.set_error_handler([max_body](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty() || res.is_chunked_content_provider_) return;
    ApiError error =
        res.status == 413
            ? ApiError(413, "invalid_request", "payload_too_large",
                       "That upload is too large. Send at most " + std::to_string(max_body >> 20) + " MB at a time.")
        : res.status == 404 ? not_found("page")
        : res.status == 405 ? ApiError(405, "invalid_request", "method_not_allowed", "That method isn't allowed here.")
        : res.status >= 500 ? ApiError(res.status, "internal", "internal_error",
                                       "Something went wrong on our side. Please try again in a moment.")
                            : ApiError(res.status, "invalid_request", "bad_request", "That request couldn't be read.");
    send_json(res, res.status, error_body(error, request_id(res)));
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    ApiError error(500, "internal", "internal_error",
                   "Something went wrong on our side. Please try again in a moment.");
    send_json(res, 500, error_body(error, request_id(res)));
  });
  // Live streams hold a worker each while they run.
  server.new_task_queue = [] { return new httplib::ThreadPool(48); };
}

}  // namespace gw::demo
