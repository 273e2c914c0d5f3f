// Failures of the demo server's data API and how they travel on the wire:
// one error record per failed request, turned into the JSON error body
// `{type, code, message, requestId, fields?, param?, details?}` and its status
// in exactly one place (the route wrapper in world.cpp).
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace gw::demo {

using json = nlohmann::json;

struct ApiError : std::runtime_error {
  int status;
  std::string type;
  std::string code;
  std::map<std::string, std::string> fields;
  std::string param;
  json details;

  ApiError(int status_, std::string type_, std::string code_, const std::string& message)
      : std::runtime_error(message), status(status_), type(std::move(type_)), code(std::move(code_)) {}
};

[[nodiscard]] ApiError unauthorized();
[[nodiscard]] ApiError forbidden(const std::string& message = "You don't have permission to do that.");
[[nodiscard]] ApiError not_found(const std::string& what);
[[nodiscard]] ApiError bad_request(const std::string& message, const std::string& param = {});
[[nodiscard]] ApiError conflict(const std::string& code, const std::string& message);
// One message per offending field; the first becomes the overall message.
[[nodiscard]] ApiError invalid(std::map<std::string, std::string> fields);

// Error body as the API client recognises it.
[[nodiscard]] json error_body(const ApiError& error, const std::string& request_id);

}  // namespace gw::demo
