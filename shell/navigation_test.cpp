#include "shell/navigation.h"

#include <gtest/gtest.h>

#include <string>

namespace gw::shell {
namespace {

TEST(Navigation, OnlyTheClientIsTheClient) {
  const std::pair<std::string, bool> cases[] = {
      {"gradewise://app/", true},
      {"gradewise://app/assessments/42?tab=papers", true},
      {"gradewise://app.evil.example/", false},
      {"gradewise://application/", false},
      {"gradewise://other/", false},
      {"http://127.0.0.1:8787/gradewise://app/", false},
      {"blob:gradewise://app/0d6c8f3e", false},
      {"data:text/html,gradewise://app/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, app] : cases) EXPECT_EQ(is_app_uri(uri), app) << uri;
}

TEST(Navigation, FramesShowTheClientInlineDocumentsAndTheFileServer) {
  const std::string files = "http://127.0.0.1:8787, https://files.example";
  const std::pair<std::string, bool> cases[] = {
      {"gradewise://app/guide", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"blob:gradewise://app/0d6c8f3e", true},
      {"data:text/html,<p>guide", true},
      {"http://127.0.0.1:8787/guides/1.pdf", true},
      {"https://files.example/guides/1.pdf", true},
      {"http://127.0.0.1:87870/guides/1.pdf", false},
      {"http://127.0.0.1:8787.evil.example/", false},
      {"https://files.example.evil.example/", false},
      {"https://files.example@evil.example/", false},
      {"http://files.example/guides/1.pdf", false},
      {"file:///etc/hostname", false},
      {"about:config", false},
  };
  for (const auto& [uri, allowed] : cases) EXPECT_EQ(frame_may_show(uri, files), allowed) << uri;
  EXPECT_FALSE(frame_may_show("http://127.0.0.1:8787/guides/1.pdf", ""));
}

}  // namespace
}  // namespace gw::shell
