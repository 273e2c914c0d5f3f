#include "demo-server/api_error.h"

namespace gw::demo {

ApiError unauthorized() {
  return ApiError(401, "authentication_error", "unauthenticated", "Your session has ended. Please sign in again.");
}

ApiError forbidden(const std::string& message) { return ApiError(403, "permission_error", "forbidden", message); }

ApiError not_found(const std::string& what) {
  return ApiError(404, "not_found", "not_found", "We couldn't find that " + what + ".");
}

ApiError bad_request(const std::string& message, const std::string& param) {
  ApiError e(400, "invalid_request", "bad_request", message);
  e.param = param;
  return e;
}

ApiError conflict(const std::string& code, const std::string& message) {
  return ApiError(409, "conflict", code, message);
}

ApiError invalid(std::map<std::string, std::string> fields) {
  std::string message = fields.empty() ? "Some fields are not valid." : fields.begin()->second;
  ApiError e(422, "validation_error", "invalid_fields", message);
  if (!fields.empty()) e.param = fields.begin()->first;
  e.fields = std::move(fields);
  return e;
}

json error_body(const ApiError& error, const std::string& request_id) {
  json body = {{"type", error.type}, {"code", error.code}, {"message", error.what()}, {"requestId", request_id}};
  if (!error.fields.empty()) body["fields"] = error.fields;
  if (!error.param.empty()) body["param"] = error.param;
  if (!error.details.is_null()) body["details"] = error.details;
  return body;
}

}  // namespace gw::demo
