// The app protocol's response rules, free of GTK so they can be tested on
// their own: how a request path becomes a bundle key (with the fallbacks that
// let every client route load the client), which content type a file is
// served with, and the Content-Security-Policy that every HTML document
// carries.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gw::shell {

// One trailing "/" removed, then percent-decoded. A malformed escape ("%4",
// "%zz") is kept as written rather than guessed at.
[[nodiscard]] std::string normalize_request_path(std::string_view path);

struct Asset {
  std::string key;
  std::string content;
};

// Tries the path, the path + ".html", the path + "/index.html", then
// "/index.html", and answers the first that `get` finds.
using AssetGetter = std::function<std::optional<std::string>(std::string_view key)>;
[[nodiscard]] std::optional<Asset> lookup_asset(std::string_view normalized_path, const AssetGetter& get);

// By extension for the text kinds the bundle uses, else by the content's
// signature, else application/octet-stream.
[[nodiscard]] std::string_view content_type(std::string_view key, std::string_view content);

[[nodiscard]] bool is_html(std::string_view key);

// The addresses behind the policy's sources, from the build profile. Fields
// that hold several hosts separate them with spaces or commas.
struct CspSources {
  std::string local_dev_api_origin;
  std::string api_origin;
  std::string api_dev_origin;
  std::string error_reporting_hosts;
  std::string file_server;
  std::string object_storage_hosts;
  std::string job_service_api_host;
  std::string job_service_domain;
};

[[nodiscard]] CspSources csp_sources_from_profile();

// The policy of one HTML document: the fixed directives plus that document's
// script hashes and the nonces of the scripts the shell injects. A hash not
// of the form "'sha256-<base64 of the 32-byte digest>'" is left out.
[[nodiscard]] std::string content_security_policy(const CspSources& sources,
                                                  const std::vector<std::string>& script_hashes,
                                                  const std::vector<std::string>& nonces);

}  // namespace gw::shell
