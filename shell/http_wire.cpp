#include "shell/http_wire.h"

#include <array>

namespace gw::shell {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char* kBadRequest = "The request for the job service is not in a form Gradewise can send.";

int digit_value(char c) {
  const auto at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(v >> shift) & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    if (pad == 1 && text[i + 2] == '=') return std::nullopt;
    std::array<int, 4> d{};
    for (int k = 0; k < 4 - pad; ++k) {
      d[k] = digit_value(text[i + k]);
      if (d[k] < 0) return std::nullopt;
    }
    const unsigned v = static_cast<unsigned>(d[0]) << 18 | static_cast<unsigned>(d[1]) << 12 |
                       static_cast<unsigned>(d[2]) << 6 | static_cast<unsigned>(d[3]);
    // Bits below the last whole byte must be zero, or two texts would mean
    // the same bytes.
    if ((pad == 2 && (v & 0xffff)) || (pad == 1 && (v & 0xff))) return std::nullopt;
    out.push_back(static_cast<char>(v >> 16));
    if (pad < 2) out.push_back(static_cast<char>((v >> 8) & 0xff));
    if (pad < 1) out.push_back(static_cast<char>(v & 0xff));
  }
  return out;
}

Result<HttpRequest> http_request_from_json(const nlohmann::json& value) {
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
    auto body = base64_decode(value["body"].get<std::string>());
    if (!body) return fail(kBadRequest);
    request.body = std::move(*body);
  }
  return request;
}

nlohmann::json http_head_to_json(const HttpResponseHead& head) {
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [name, value] : head.headers) headers.push_back({name, value});
  return {{"status", head.status}, {"statusText", head.status_text}, {"headers", std::move(headers)}};
}

}  // namespace gw::shell
