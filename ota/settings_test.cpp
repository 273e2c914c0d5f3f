#include "ota/settings.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "profile.h"

namespace {

using gw::ota::is_bundle_id;

TEST(BundleId, Rule) {
  const struct {
    std::string id;
    bool valid;
  } cases[] = {
      {"a", true},
      {"0", true},
      {"Release-2.1_rc.3", true},
      {"a..b", true},  // dots inside are fine: the id is one path component
      {std::string(128, 'x'), true},
      {std::string(129, 'x'), false},
      {"", false},
      {".hidden", false},
      {"..", false},
      {"-a", false},
      {"_a", false},
      {"a/b", false},
      {"a\\b", false},
      {"a b", false},
      {"a\n", false},
      {"caf\xc3\xa9", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_bundle_id(c.id), c.valid) << '"' << c.id << '"';
  }
}

TEST(Settings, ValidationTrimsAndRejects) {
  const gw::ota::Settings base{.runtime_id = "gradewise/demo/abc",
                               .embedded_bundle_id = "bundle1",
                               .manifest_url = "http://127.0.0.1:1/m.json",
                               .update_public_key = "key"};
  auto with = [&](std::string runtime, std::string bundle) {
    auto s = base;
    s.runtime_id = std::move(runtime);
    s.embedded_bundle_id = std::move(bundle);
    return gw::ota::validated(s);
  };

  auto trimmed = with("  gradewise/demo/abc\n", "\tbundle1 \r\n");
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(trimmed->runtime_id, "gradewise/demo/abc");
  EXPECT_EQ(trimmed->embedded_bundle_id, "bundle1");
  EXPECT_EQ(trimmed->manifest_url, base.manifest_url);

  EXPECT_FALSE(with("", "bundle1"));
  EXPECT_FALSE(with(" \n ", "bundle1"));
  EXPECT_FALSE(with("gradewise/demo/abc", std::string(129, 'b')));
  EXPECT_FALSE(with("gradewise/demo/abc", ".bundle"));
  EXPECT_FALSE(with("gradewise/demo/abc", "  "));
}

TEST(Settings, BuiltInValuesFollowTheProfile) {
  const auto settings = gw::ota::built_in_settings("0123456789abcdef0123456789abcdef01234567");
  const std::string environment(gw::profile::environment);
  EXPECT_TRUE(std::regex_match(settings.runtime_id, std::regex("gradewise/" + environment + "/[0-9a-f]{40}")))
      << settings.runtime_id;
  std::string server(gw::profile::releaseServer);
  while (!server.empty() && server.back() == '/') server.pop_back();
  EXPECT_EQ(settings.manifest_url, server + "/" + settings.runtime_id + "/manifest.json");
  EXPECT_EQ(settings.embedded_bundle_id, "0123456789abcdef0123456789abcdef01234567");
  if (gw::profile::updatePublicKey == "generated") {
    // Base64 of the two-line public key file the build generated.
    EXPECT_EQ(settings.update_public_key.size(), 152u);
    EXPECT_TRUE(std::regex_match(settings.update_public_key, std::regex("[A-Za-z0-9+/]+=*")));
  } else {
    EXPECT_EQ(settings.update_public_key, gw::profile::updatePublicKey);
  }
  EXPECT_TRUE(gw::ota::validated(settings));
}

}  // namespace
