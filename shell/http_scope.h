// Which URLs the page may reach through the host's HTTP client: the job
// service only, over HTTPS, on its API host or on any host under its domain.
// The one exception is a job-service API host on a loopback address, which a
// local stand-in server answers over plain HTTP. The check works on our own
// strict reading of the URL and refuses anything it does not fully
// understand, so that what is checked here is what the connection uses.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace gw::shell {

struct HttpScope {
  std::string api_host;  // an origin, e.g. "https://api.jobs.example"
  std::string domain;    // e.g. "jobs.example"; its subdomains are in scope
};

// The build profile's job-service settings.
[[nodiscard]] HttpScope http_scope_from_profile();

struct UrlOrigin {
  std::string scheme;  // lower case
  std::string host;    // lower case; IPv6 literals keep their brackets
  int port = 0;        // the scheme's default when the URL gives none
};

// Reads the scheme, host and port of an absolute http or https URL. Refuses
// user information, empty or odd host names, percent escapes and backslashes
// in the authority, and ports outside 1..65535.
[[nodiscard]] Result<UrlOrigin> parse_url_origin(std::string_view url);

// Success when the page may send a request to `url`; otherwise the sentence
// that refuses it.
[[nodiscard]] Result<void> check_http_scope(std::string_view url, const HttpScope& scope);

// True for the loopback addresses 127.0.0.0/8, [::1] and "localhost".
[[nodiscard]] bool is_loopback_host(std::string_view host);

}  // namespace gw::shell
