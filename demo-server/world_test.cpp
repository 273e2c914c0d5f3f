// Change times that must move on every change.
#include "demo-server/world.h"

#include <gtest/gtest.h>

namespace gw::demo {
namespace {

TEST(ChangeTimes, AlwaysLaterThanTheLastOne) {
  const std::pair<std::string, std::string> ahead[] = {
      {"2999-01-01T00:00:00.041Z", "2999-01-01T00:00:00.042Z"},
      {"2999-12-31T23:59:59.999Z", "3000-01-01T00:00:00.000Z"},
  };
  for (const auto& [before, after] : ahead) EXPECT_EQ(now_iso_after(before), after);
  // A time already passed, none, or one that cannot be read: the clock's.
  for (const std::string before : {"2020-05-01T10:00:00.000Z", "", "soon"}) {
    std::string now = now_iso_after(before);
    EXPECT_EQ(now.size(), 24u) << before;
    EXPECT_GE(now, "2026") << before;
    EXPECT_NE(now, before);
  }
}

}  // namespace
}  // namespace gw::demo
