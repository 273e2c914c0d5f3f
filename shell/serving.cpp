#include "shell/serving.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "base/base64.h"
#include "base/text.h"
#include "profile.h"

namespace gw::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view extension(std::string_view key) {
  auto slash = key.rfind('/');
  auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool starts_with_bytes(std::string_view content, std::string_view signature, std::size_t at = 0) {
  return content.size() >= at + signature.size() && content.substr(at, signature.size()) == signature;
}

// Splits a profile value that may list several hosts.
std::vector<std::string> split_hosts(std::string_view value) {
  std::vector<std::string> hosts;
  std::string current;
  for (char c : value) {
    if (c == ' ' || c == ',' || c == '\t' || c == '\n') {
      if (!current.empty()) hosts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) hosts.push_back(std::move(current));
  return hosts;
}

// A script's hash as the policy takes it: "'sha256-", the canonical base64
// of a 32-byte digest, "'". A downloaded bundle's metadata is outside text,
// and the policy is plain text split at spaces and ";", so any other token
// could add sources or whole directives.
bool is_script_hash_source(std::string_view token) {
  constexpr std::string_view kPrefix = "'sha256-";
  if (token.size() < kPrefix.size() + 1 || !token.starts_with(kPrefix) || !token.ends_with('\'')) return false;
  const auto digest = base64::decode(token.substr(kPrefix.size(), token.size() - kPrefix.size() - 1));
  return digest && digest->size() == 32;
}

class Directive {
 public:
  explicit Directive(std::string name) : m_name(std::move(name)) {}
  Directive& add(std::string_view sources) {
    for (auto& source : split_hosts(sources)) {
      if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end()) m_sources.push_back(source);
    }
    return *this;
  }
  Directive& add_each(const std::vector<std::string>& sources) {
    for (const auto& source : sources) add(source);
    return *this;
  }
  [[nodiscard]] std::string text() const {
    std::string out = m_name;
    for (const auto& source : m_sources) out += ' ' + source;
    return out;
  }

 private:
  std::string m_name;
  std::vector<std::string> m_sources;
};

}  // namespace

std::string normalize_request_path(std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      int high = hex_value(path[i + 1]);
      int low = hex_value(path[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(path[i]);
  }
  return out;
}

std::optional<Asset> lookup_asset(std::string_view normalized_path, const AssetGetter& get) {
  const std::string path(normalized_path);
  const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html", "/index.html"};
  for (const auto& key : candidates) {
    if (key.empty()) continue;
    if (auto content = get(key)) return Asset{key, std::move(*content)};
  }
  return std::nullopt;
}

bool is_html(std::string_view key) {
  auto ext = text::ascii_lower(extension(key));
  return ext == "html" || ext == "htm";
}

std::string_view content_type(std::string_view key, std::string_view content) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> by_extension = {{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"css", "text/css"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"map", "application/json"},
  }};
  const auto ext = text::ascii_lower(extension(key));
  for (const auto& [name, type] : by_extension) {
    if (ext == name) return type;
  }
  using namespace std::string_view_literals;
  if (starts_with_bytes(content, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with_bytes(content, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (starts_with_bytes(content, "GIF87a"sv) || starts_with_bytes(content, "GIF89a"sv)) return "image/gif";
  if (starts_with_bytes(content, "RIFF"sv) && starts_with_bytes(content, "WEBP"sv, 8)) return "image/webp";
  if (starts_with_bytes(content, "wOFF"sv)) return "font/woff";
  if (starts_with_bytes(content, "wOF2"sv)) return "font/woff2";
  if (starts_with_bytes(content, "\x00\x01\x00\x00"sv) || starts_with_bytes(content, "true"sv)) return "font/ttf";
  if (starts_with_bytes(content, "OTTO"sv)) return "font/otf";
  return "application/octet-stream";
}

CspSources csp_sources_from_profile() {
  return CspSources{
      .local_dev_api_origin = std::string(profile::localDevApiOrigin),
      .api_origin = std::string(profile::apiOrigin),
      .api_dev_origin = std::string(profile::apiDevOrigin),
      .error_reporting_hosts = std::string(profile::errorReportingHosts),
      .file_server = std::string(profile::fileServer),
      .object_storage_hosts = std::string(profile::objectStorageHosts),
      .job_service_api_host = std::string(profile::jobServiceApiHost),
      .job_service_domain = std::string(profile::jobServiceDomain),
  };
}

// The bridge travels through a script message handler, not a URL, so the
// policy needs no bridge scheme or bridge origin: 'self' (the app protocol's
// origin) covers everything the page loads from the host.
std::string content_security_policy(const CspSources& sources, const std::vector<std::string>& script_hashes,
                                    const std::vector<std::string>& nonces) {
  std::vector<std::string> job_domain;
  for (const auto& domain : split_hosts(sources.job_service_domain)) {
    job_domain.push_back("https://*." + domain);
    job_domain.push_back("wss://*." + domain);
  }
  std::vector<std::string> hash_sources;
  std::ranges::copy_if(script_hashes, std::back_inserter(hash_sources), is_script_hash_source);
  std::vector<std::string> nonce_sources;
  for (const auto& nonce : nonces) nonce_sources.push_back("'nonce-" + nonce + "'");

  const std::array<Directive, 7> directives = {
      Directive("default-src").add("'self'"),
      Directive("connect-src")
          .add("'self'")
          .add(sources.local_dev_api_origin)
          .add(sources.api_origin)
          .add(sources.api_dev_origin)
          .add(sources.error_reporting_hosts)
          .add(sources.file_server)
          .add(sources.job_service_api_host)
          .add_each(job_domain),
      Directive("img-src").add("'self' blob: data:").add(sources.file_server).add(sources.object_storage_hosts),
      Directive("frame-src").add(sources.file_server),
      Directive("style-src").add("'self' 'unsafe-inline'"),
      Directive("script-src").add("'self'").add_each(hash_sources).add_each(nonce_sources),
      Directive("font-src").add("'self' data:"),
  };
  std::string policy;
  for (const auto& directive : directives) {
    if (!policy.empty()) policy += "; ";
    policy += directive.text();
  }
  return policy;
}

}  // namespace gw::shell
