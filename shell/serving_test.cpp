#include "shell/serving.h"

#include <gtest/gtest.h>

#include <map>

namespace gw::shell {
namespace {

TEST(NormalizeRequestPath, TrimsOneSlashAndDecodes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", ""},
      {"/assessments/", "/assessments"},
      {"/assessments//", "/assessments/"},
      {"/a%20b.html", "/a b.html"},
      {"/%E2%80%94", "/\xE2\x80\x94"},
      {"/%2e%2E/x", "/../x"},
      {"/bad%zz", "/bad%zz"},
      {"/cut%4", "/cut%4"},
      {"/end%", "/end%"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(normalize_request_path(input), expected) << input;
}

class LookupAsset : public ::testing::Test {
 protected:
  std::map<std::string, std::string, std::less<>> files = {
      {"/index.html", "root"},
      {"/about.html", "about page"},
      {"/docs/index.html", "docs index"},
      {"/assets/app.js", "js"},
  };
  std::vector<std::string> asked;

  std::optional<Asset> lookup(std::string_view request) {
    asked.clear();
    return lookup_asset(normalize_request_path(request), [this](std::string_view key) -> std::optional<std::string> {
      asked.emplace_back(key);
      auto it = files.find(key);
      if (it == files.end()) return std::nullopt;
      return it->second;
    });
  }
};

TEST_F(LookupAsset, TakesTheFirstHitInFallbackOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/assets/app.js", "/assets/app.js"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/", "/index.html"},
      {"/assessments/42/review", "/index.html"},  // a client route
      {"/assets/missing.js", "/index.html"},
  };
  for (const auto& [request, key] : cases) {
    auto asset = lookup(request);
    ASSERT_TRUE(asset) << request;
    EXPECT_EQ(asset->key, key) << request;
    EXPECT_EQ(asset->content, files[key]) << request;
  }
}

TEST_F(LookupAsset, AsksInOrderAndStopsAtTheFirstHit) {
  ASSERT_TRUE(lookup("/nothing"));
  EXPECT_EQ(asked, (std::vector<std::string>{"/nothing", "/nothing.html", "/nothing/index.html", "/index.html"}));
  ASSERT_TRUE(lookup("/about"));
  EXPECT_EQ(asked, (std::vector<std::string>{"/about", "/about.html"}));
}

TEST_F(LookupAsset, NotFoundWithoutAnIndex) {
  files.erase("/index.html");
  EXPECT_FALSE(lookup("/route"));
  EXPECT_FALSE(lookup("/"));
}

TEST(ContentType, ByExtensionThenSignature) {
  using namespace std::string_literals;
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/index.html", "<!doctype html>", "text/html"},
      {"/styles/app.CSS", "", "text/css"},
      {"/assets/app.js", "", "text/javascript"},
      {"/assets/worker.mjs", "", "text/javascript"},
      {"/manifest.json", "", "application/json"},
      {"/logo.svg", "<svg/>", "image/svg+xml"},
      {"/favicon.ico", "\0\0\1\0"s, "image/vnd.microsoft.icon"},
      // The extension of a text kind wins over the content.
      {"/fake.js", "\x89PNG\r\n\x1a\n"s, "text/javascript"},
      // Everything else is told by its first bytes, whatever the name says.
      {"/logo.png", "\x89PNG\r\n\x1a\nrest"s, "image/png"},
      {"/photo.bin", "\xff\xd8\xff\xe0"s, "image/jpeg"},
      {"/a.gif", "GIF89a..."s, "image/gif"},
      {"/old.gif", "GIF87a..."s, "image/gif"},
      {"/a.webp", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"/riff.wav", "RIFF\x10\0\0\0WAVEfmt "s, "application/octet-stream"},
      {"/font.woff", "wOFF\0\1\0\0"s, "font/woff"},
      {"/font.woff2", "wOF2\0\1\0\0"s, "font/woff2"},
      {"/font.ttf", "\0\1\0\0\0\x10"s, "font/ttf"},
      {"/mac.ttf", "true\0\x10"s, "font/ttf"},
      {"/font.otf", "OTTO\0\x10"s, "font/otf"},
      {"/data", "plain", "application/octet-stream"},
      {"/short.png", "\x89P"s, "application/octet-stream"},
      {"/empty", "", "application/octet-stream"},
      {"/.htaccess", "", "application/octet-stream"},
  };
  for (const auto& [key, content, type] : cases) EXPECT_EQ(content_type(key, content), type) << key;
}

const CspSources kSources = {
    .local_dev_api_origin = "https://localhost:8443",
    .api_origin = "https://api.example.test",
    .api_dev_origin = "https://api.dev.example.test",
    .error_reporting_hosts = "https://*.ingest.errors.test",
    .file_server = "https://files.example.test",
    .object_storage_hosts = "https://*.storage.example.test, https://cdn.example.test",
    .job_service_api_host = "https://api.jobs.test",
    .job_service_domain = "jobs.test",
};

std::map<std::string, std::string> directives(const std::string& policy) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start < policy.size()) {
    auto end = policy.find("; ", start);
    if (end == std::string::npos) end = policy.size();
    const auto part = policy.substr(start, end - start);
    const auto space = part.find(' ');
    out[part.substr(0, space)] = space == std::string::npos ? "" : part.substr(space + 1);
    start = end + 2;
  }
  return out;
}

TEST(ContentSecurityPolicy, ListsEverySourceByDirective) {
  const auto policy = directives(content_security_policy(kSources, {}, {}));
  const std::map<std::string, std::string> expected = {
      {"default-src", "'self'"},
      {"connect-src",
       "'self' https://localhost:8443 https://api.example.test https://api.dev.example.test "
       "https://*.ingest.errors.test https://files.example.test https://api.jobs.test https://*.jobs.test "
       "wss://*.jobs.test"},
      {"img-src",
       "'self' blob: data: https://files.example.test https://*.storage.example.test https://cdn.example.test"},
      {"frame-src", "https://files.example.test"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"script-src", "'self'"},
      {"font-src", "'self' data:"},
  };
  EXPECT_EQ(policy, expected);
}

// Two SHA-256 digests as script sources: 32 bytes, 43 base64 digits and "=".
const std::string kHashA = "'sha256-" + std::string(42, 'A') + "A='";
const std::string kHashB = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";

TEST(ContentSecurityPolicy, ScriptSourcesCarryTheDocumentsHashesThenNonces) {
  auto policy = directives(content_security_policy(kSources, {kHashA, kHashB}, {"n0nce"}));
  EXPECT_EQ(policy["script-src"], "'self' " + kHashA + " " + kHashB + " 'nonce-n0nce'");
  // Hashes belong to script-src only.
  EXPECT_EQ(policy["default-src"], "'self'");
}

// A downloaded bundle's metadata names its hashes; only SHA-256 script
// hashes reach the policy, so no token can add a source or a directive.
TEST(ContentSecurityPolicy, OnlySha256HashTokensAreTaken) {
  const struct {
    std::string token;
    bool taken;
  } cases[] = {
      {kHashB, true},
      {kHashA, true},
      {"'sha256-AAA='", false},                                          // not a 32-byte digest
      {kHashB.substr(0, kHashB.size() - 1), false},                      // no closing quote
      {kHashB.substr(1), false},                                         // no opening quote
      {kHashB + "; connect-src *", false},                               // a directive of its own
      {kHashB + " 'unsafe-eval'", false},                                // a second source
      {"'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFV='", false},  // non-canonical base64
      {"'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU'", false},   // padding missing
      {"'sha384-" + std::string(64, 'A') + "'", false},
      {"'unsafe-inline'", false},
      {"*", false},
      {"https://evil.example", false},
      {"", false},
  };
  const auto without = directives(content_security_policy(kSources, {}, {"n0nce"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    auto expected = without;
    if (c.taken) expected["script-src"] = "'self' " + c.token + " 'nonce-n0nce'";
    EXPECT_EQ(directives(content_security_policy(kSources, {c.token}, {"n0nce"})), expected);
  }
}

TEST(ContentSecurityPolicy, SameAddressInTwoSettingsIsListedOnce) {
  CspSources demo = kSources;
  demo.api_origin = "http://127.0.0.1:8787";
  demo.file_server = "http://127.0.0.1:8787";
  demo.object_storage_hosts = "http://127.0.0.1:8787";
  auto policy = directives(content_security_policy(demo, {}, {}));
  EXPECT_EQ(policy["img-src"], "'self' blob: data: http://127.0.0.1:8787");
  EXPECT_EQ(policy["connect-src"].find("http://127.0.0.1:8787"), policy["connect-src"].rfind("http://127.0.0.1:8787"));
}

}  // namespace
}  // namespace gw::shell
