#include "ota/http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using gw::ota::check_named_url;
using ::testing::StartsWith;

// An address that a fetched document names is taken only on the document's
// own footing or better, and only over HTTP or HTTPS.
TEST(NamedUrl, NeverWeakerThanTheDocumentThatNamedIt) {
  const struct {
    const char* document;
    std::string named;
    std::string refusal;  // the start of the error; empty when taken
  } cases[] = {
      {"https://releases.example/m.json", "https://cdn.example/b.tar.gz", ""},
      {"HTTPS://releases.example/m.json", "HtTpS://cdn.example/b.tar.gz", ""},
      {"http://127.0.0.1:8787/m.json", "http://127.0.0.1:8787/b.tar.gz", ""},
      {"http://127.0.0.1:8787/m.json", "https://cdn.example/b.tar.gz", ""},
      {"https://releases.example/m.json", "http://cdn.example/b.tar.gz",
       "refused the plain-HTTP bundle archive address named over HTTPS: http://cdn.example/b.tar.gz"},
      {"https://releases.example/m.json", "HTTP://cdn.example/b.tar.gz",
       "refused the plain-HTTP bundle archive address named over HTTPS: HTTP://cdn.example/b.tar.gz"},
      {"https://releases.example/m.json", "file:///etc/passwd",
       "the bundle archive address is neither HTTP nor HTTPS: file:///etc/passwd"},
      {"http://127.0.0.1:8787/m.json", "ftp://127.0.0.1/b.tar.gz",
       "the bundle archive address is neither HTTP nor HTTPS: ftp://127.0.0.1/b.tar.gz"},
      {"http://127.0.0.1:8787/m.json", "//cdn.example/b.tar.gz",
       "the bundle archive address is neither HTTP nor HTTPS: //cdn.example/b.tar.gz"},
      {"http://127.0.0.1:8787/m.json", "b.tar.gz", "the bundle archive address is neither HTTP nor HTTPS: b.tar.gz"},
      {"http://127.0.0.1:8787/m.json", "", "the bundle archive address is neither HTTP nor HTTPS: "},
      {"http://127.0.0.1:8787/m.json", " https://cdn.example/b.tar.gz", "the bundle archive address is neither"},
      // The address goes into a log line as it is refused.
      {"https://releases.example/m.json", "http://cdn.example/\nota: forged line",
       "refused the plain-HTTP bundle archive address named over HTTPS: http://cdn.example/\\nota: forged line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.document) + " names " + c.named);
    auto checked = check_named_url(c.document, c.named, "bundle archive");
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked.ok()) << checked.message();
    } else {
      ASSERT_FALSE(checked.ok());
      EXPECT_THAT(checked.message(), StartsWith(c.refusal));
      EXPECT_EQ(checked.error().kind, gw::ErrorKind::Diagnostic);
    }
  }
}

}  // namespace
