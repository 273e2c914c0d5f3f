#include "shell/http_wire.h"

#include "base/base64.h"

namespace gw::shell {
namespace {

constexpr const char* kBadRequest = "The request for the job service is not in a form Gradewise can send.";

}  // namespace

Result<HttpRequest> http_request_from_json(const nlohmann::ordered_json& value) {
  if (!value.is_object() || !value.contains("url") || !value["url"].is_string()) return fail(kBadRequest);
  HttpRequest request;
  request.url = value["url"].get<std::string>();
  if (value.contains("method") && !value["method"].is_null()) {
    if (!value["method"].is_string()) return fail(kBadRequest);
    request.method = value["method"].get<std::string>();
  }
  if (value.contains("headers") && !value["headers"].is_null()) {
    const auto& headers = value["headers"];
    if (headers.is_array()) {
      for (const auto& pair : headers) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
          return fail(kBadRequest);
        }
        request.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
      }
    } else if (headers.is_object()) {
      for (const auto& [name, header] : headers.items()) {
        if (!header.is_string()) return fail(kBadRequest);
        request.headers.emplace_back(name, header.get<std::string>());
      }
    } else {
      return fail(kBadRequest);
    }
  }
  if (value.contains("body") && !value["body"].is_null()) {
    if (!value["body"].is_string()) return fail(kBadRequest);
    auto body = base64::decode(value["body"].get<std::string>());
    if (!body) return fail(kBadRequest);
    request.body = std::move(*body);
  }
  return request;
}

nlohmann::ordered_json http_head_to_json(const HttpResponseHead& head) {
  nlohmann::ordered_json headers = nlohmann::ordered_json::array();
  for (const auto& [name, value] : head.headers) headers.push_back({name, value});
  return {{"status", head.status}, {"statusText", head.status_text}, {"headers", std::move(headers)}};
}

}  // namespace gw::shell
