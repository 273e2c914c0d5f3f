#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace gw::shell {
namespace {

TEST(Permissions, OnlyTheClientGetsTheCameraAndNothingElse) {
  using enum PermissionKind;
  constexpr auto allow = PermissionAnswer::allow;
  constexpr auto deny = PermissionAnswer::deny;
  const std::tuple<PermissionKind, std::string, PermissionAnswer> cases[] = {
      {camera, "gradewise://app/", allow},
      {camera, "gradewise://app/assessments/42?student=7", allow},
      {camera_with_sound, "gradewise://app/", deny},
      {microphone, "gradewise://app/", deny},
      {other, "gradewise://app/", deny},
      {camera, "gradewise://app.evil.example/", deny},
      {camera, "gradewise://other/", deny},
      {camera, "http://127.0.0.1:8787/", deny},
      {camera, "https://files.example/guides/1.pdf", deny},
      {camera, "blob:gradewise://app/0d6c8f3e", deny},
      {camera, "data:text/html,<video>", deny},
      {camera, "about:blank", deny},
      {camera, "", deny},
  };
  for (const auto& [kind, uri, answer] : cases) {
    EXPECT_EQ(answer_permission(kind, uri), answer) << static_cast<int>(kind) << " " << uri;
  }
}

}  // namespace
}  // namespace gw::shell
