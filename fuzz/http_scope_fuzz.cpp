// The page's requests through the host: any address is read or refused
// cleanly, and one that passes the check is on the job service's API origin
// or on a host under its domain over HTTPS on the standard port.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/http_scope.h"

namespace {

const gw::shell::HttpScope kScope{.api_host = "https://api.jobs.example", .domain = "jobs.example"};
const gw::shell::HttpScope kLocalScope{.api_host = "http://127.0.0.1:8787", .domain = "jobs.example"};

void check(std::string_view url, const gw::shell::HttpScope& scope, std::string_view api_scheme,
           std::string_view api_host, int api_port) {
  if (!gw::shell::check_http_scope(url, scope)) return;
  auto origin = gw::shell::parse_url_origin(url);
  if (!origin) std::abort();
  const bool api = origin->scheme == api_scheme && origin->host == api_host && origin->port == api_port;
  const bool under_domain = origin->scheme == "https" && origin->port == 443 && origin->host.ends_with(".jobs.example");
  if (!api && !under_domain) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  if (auto origin = gw::shell::parse_url_origin(url)) {
    if ((origin->scheme != "http" && origin->scheme != "https") || origin->host.empty() || origin->port < 1 ||
        origin->port > 65535 || origin->host.find_first_of("@\\% ") != std::string::npos) {
      std::abort();
    }
  }
  check(url, kScope, "https", "api.jobs.example", 443);
  check(url, kLocalScope, "http", "127.0.0.1", 8787);
  return 0;
}
