#include "shell/http_scope.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "profile.h"

namespace gw::shell {
namespace {

constexpr const char* kOutOfScope = "Gradewise only sends requests to the job service, over HTTPS.";
constexpr const char* kNotAUrl = "The request's address is not a web address Gradewise can use.";

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool valid_name(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos) {
    return false;
  }
  return std::all_of(host.begin(), host.end(), is_name_char);
}

bool valid_ipv6(std::string_view inside) {
  if (inside.empty()) return false;
  return std::all_of(inside.begin(), inside.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
}

Result<int> parse_port(std::string_view digits) {
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return fail(kNotAUrl);
  }
  const int port = std::stoi(std::string(digits));
  if (port < 1 || port > 65535) return fail(kNotAUrl);
  return port;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

HttpScope http_scope_from_profile() {
  return HttpScope{.api_host = std::string(profile::jobServiceApiHost),
                   .domain = std::string(profile::jobServiceDomain)};
}

Result<UrlOrigin> parse_url_origin(std::string_view url) {
  // Spaces and control characters are read differently by different URL
  // parsers; nothing legitimate here carries them unescaped.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
    return fail(kNotAUrl);
  }
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) return fail(kNotAUrl);
  UrlOrigin origin;
  origin.scheme = text::ascii_lower(url.substr(0, separator));
  if (origin.scheme != "https" && origin.scheme != "http") return fail(kOutOfScope);

  const std::string_view rest = url.substr(separator + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User information lets "https://api.jobs.example@evil.example" look like
  // the job service; a backslash or an escape is read as a separator by some
  // parsers and not by others.
  if (authority.empty() || authority.find_first_of("@\\%") != std::string_view::npos) return fail(kNotAUrl);

  std::string_view host;
  std::string_view port_text;
  bool has_port = false;
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos || !valid_ipv6(authority.substr(1, close - 1))) return fail(kNotAUrl);
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail(kNotAUrl);
      port_text = after.substr(1);
      has_port = true;
    }
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      has_port = true;
    }
    if (!valid_name(text::ascii_lower(host))) return fail(kNotAUrl);
  }
  origin.host = text::ascii_lower(host);
  if (has_port) {
    auto port = GW_TRY(parse_port(port_text));
    origin.port = port;
  } else {
    origin.port = origin.scheme == "https" ? 443 : 80;
  }
  return origin;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  // Only a full dotted quad: "127.1" or "127.0.0.1.example" are not read the
  // same way everywhere.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  std::size_t at = 0;
  while (at <= host.size()) {
    const auto dot = std::min(host.find('.', at), host.size());
    const auto part = host.substr(at, dot - at);
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(part)) > 255) {
      return false;
    }
    ++parts;
    at = dot + 1;
  }
  return parts == 4;
}

Result<void> check_http_scope(std::string_view url, const HttpScope& scope) {
  auto target = GW_TRY(parse_url_origin(url));

  if (auto api = parse_url_origin(scope.api_host)) {
    const bool same_origin = api->scheme == target.scheme && api->host == target.host && api->port == target.port;
    if (same_origin && (target.scheme == "https" || is_loopback_host(target.host))) return {};
  }
  // A host under the domain, on the standard port, exactly as the page's
  // policy allows it; the domain itself is not one of its hosts.
  const std::string domain = text::ascii_lower(scope.domain);
  if (target.scheme == "https" && target.port == 443 && valid_name(domain) && ends_with(target.host, "." + domain)) {
    return {};
  }
  return fail(kOutOfScope);
}

}  // namespace gw::shell
