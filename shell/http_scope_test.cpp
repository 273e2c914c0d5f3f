// The job-service scope of the host's HTTP client, against the production
// shape of the settings and against the loopback stand-in's.
#include "shell/http_scope.h"

#include <gtest/gtest.h>

namespace gw::shell {
namespace {

const HttpScope kProduction{.api_host = "https://api.jobs.invalid", .domain = "jobs.invalid"};
const HttpScope kDemo{.api_host = "http://127.0.0.1:8788", .domain = "jobs.invalid"};

struct Case {
  const char* url;
  bool allowed;
};

class ProductionScope : public testing::TestWithParam<Case> {};

TEST_P(ProductionScope, DecidesBeforeAnyConnection) {
  const auto& c = GetParam();
  EXPECT_EQ(check_http_scope(c.url, kProduction).ok(), c.allowed) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProductionScope,
    testing::Values(
        // the API host and hosts under the domain, any path
        Case{"https://api.jobs.invalid/v1/runs/abc/stream?x=1", true}, Case{"https://api.jobs.invalid", true},
        Case{"https://realtime.jobs.invalid/sse#frag", true}, Case{"https://a.b.jobs.invalid/", true},
        Case{"HTTPS://Realtime.JOBS.invalid/x", true}, Case{"https://realtime.jobs.invalid:443/x", true},
        // the domain itself and look-alikes
        Case{"https://jobs.invalid/x", false}, Case{"https://evil-jobs.invalid/x", false},
        Case{"https://jobs.invalid.evil.example/x", false}, Case{"https://realtime.jobs.invalid./x", false},
        Case{"https://realtime..jobs.invalid/x", false}, Case{"https://.jobs.invalid/x", false},
        // plain HTTP and other schemes
        Case{"http://api.jobs.invalid/x", false}, Case{"http://realtime.jobs.invalid/x", false},
        Case{"wss://realtime.jobs.invalid/x", false}, Case{"file:///etc/passwd", false},
        Case{"ftp://api.jobs.invalid/", false}, Case{"//api.jobs.invalid/x", false}, Case{"/v1/runs", false},
        // user information and separators that parsers disagree on
        Case{"https://api.jobs.invalid@evil.example/x", false}, Case{"https://user:pw@api.jobs.invalid/x", false},
        Case{"https://evil.example\\@api.jobs.invalid/", false},
        Case{"https://evil.example\\.api.jobs.invalid/", false}, Case{"https://api%2ejobs.invalid/", false},
        Case{"https://api.jobs.invalid%00.evil.example/", false}, Case{"https://api.jobs.invalid /x", false},
        Case{"https://evil.example#@api.jobs.invalid/", false}, Case{"https://evil.example?.jobs.invalid", false},
        // ports
        Case{"https://api.jobs.invalid:8443/x", false}, Case{"https://realtime.jobs.invalid:444/x", false},
        Case{"https://api.jobs.invalid:/x", false}, Case{"https://api.jobs.invalid:99999/x", false},
        Case{"https://api.jobs.invalid:-1/x", false},
        // IP literals are never under the domain
        Case{"https://127.0.0.1/x", false}, Case{"https://[::1]/x", false}, Case{"https://[::1]:8788/x", false},
        Case{"https://10.0.0.1/x", false}, Case{"http://127.0.0.1:8788/x", false}));

class DemoScope : public testing::TestWithParam<Case> {};

TEST_P(DemoScope, AllowsOnlyTheLoopbackApiHostOverHttp) {
  const auto& c = GetParam();
  EXPECT_EQ(check_http_scope(c.url, kDemo).ok(), c.allowed) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DemoScope,
    testing::Values(Case{"http://127.0.0.1:8788/v1/stream", true}, Case{"HTTP://127.0.0.1:8788", true},
                    Case{"http://127.0.0.1:8789/v1/stream", false}, Case{"http://127.0.0.1/v1/stream", false},
                    Case{"http://localhost:8788/v1/stream", false}, Case{"http://[::1]:8788/v1/stream", false},
                    Case{"https://127.0.0.1:8788/v1/stream", false}, Case{"http://127.0.0.1:8788@evil.example/", false},
                    Case{"http://realtime.jobs.invalid/x", false}, Case{"https://realtime.jobs.invalid/x", true}));

TEST(HttpScope, PlainHttpApiHostOffLoopbackIsNotAnException) {
  const HttpScope misconfigured{.api_host = "http://api.jobs.invalid", .domain = "jobs.invalid"};
  EXPECT_FALSE(check_http_scope("http://api.jobs.invalid/x", misconfigured).ok());
  EXPECT_TRUE(check_http_scope("https://realtime.jobs.invalid/x", misconfigured).ok());
}

TEST(HttpScope, EmptyDomainAdmitsNoSubdomains) {
  const HttpScope no_domain{.api_host = "https://api.jobs.invalid", .domain = ""};
  EXPECT_TRUE(check_http_scope("https://api.jobs.invalid/x", no_domain).ok());
  EXPECT_FALSE(check_http_scope("https://x.api.jobs.invalid/x", no_domain).ok());
  EXPECT_FALSE(check_http_scope("https://evil.example./x", no_domain).ok());
}

TEST(HttpScope, RefusalIsOneSentence) {
  const auto refused = check_http_scope("https://evil.example/x", kProduction);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "Gradewise only sends requests to the job service, over HTTPS.");
}

TEST(UrlOrigin, ReadsIpv6AndDefaultPorts) {
  auto v6 = parse_url_origin("http://[::1]:8788/x");
  ASSERT_TRUE(v6.ok());
  EXPECT_EQ(v6->host, "[::1]");
  EXPECT_EQ(v6->port, 8788);
  auto plain = parse_url_origin("https://API.jobs.invalid?q");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->host, "api.jobs.invalid");
  EXPECT_EQ(plain->port, 443);
  EXPECT_FALSE(parse_url_origin("http://[::1/x").ok());
  EXPECT_FALSE(parse_url_origin("http://[::1]x/").ok());
}

TEST(UrlOrigin, LoopbackMeansFullLoopbackAddresses) {
  for (const char* host : {"127.0.0.1", "127.1.2.3", "localhost", "[::1]"}) EXPECT_TRUE(is_loopback_host(host)) << host;
  for (const char* host : {"127.1", "127.0.0.1.evil.example", "128.0.0.1", "127.0.0.256", "[::2]", "evil.example"}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
}

}  // namespace
}  // namespace gw::shell
