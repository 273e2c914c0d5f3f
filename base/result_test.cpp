#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using gw::ErrorKind;
using gw::Result;

Result<std::unique_ptr<int>> made(bool ok) {
  if (!ok) return gw::diagnostic("nothing made");
  return std::make_unique<int>(7);
}

Result<void> checked(bool ok) {
  if (!ok) return gw::fail("The check failed.");
  return {};
}

// Counts how far the function got, so a test sees that GW_TRY returned early.
Result<std::string> both(bool make, bool check, int& reached) {
  auto value = GW_TRY(made(make));
  reached = 1;
  GW_TRY(checked(check));
  reached = 2;
  return std::to_string(*value);
}

TEST(Try, YieldsTheValueOrReturnsTheErrorWithItsKind) {
  struct Case {
    bool make;
    bool check;
    int reached;
    const char* answer;  // nullptr when an error comes back
    std::string message;
    ErrorKind kind;
  };
  const Case cases[] = {
      {true, true, 2, "7", "", ErrorKind::Failed},
      {false, true, 0, nullptr, "nothing made", ErrorKind::Diagnostic},
      {true, false, 1, nullptr, "The check failed.", ErrorKind::Failed},
  };
  for (const auto& c : cases) {
    int reached = 0;
    auto result = both(c.make, c.check, reached);
    EXPECT_EQ(reached, c.reached);
    ASSERT_EQ(result.ok(), c.answer != nullptr);
    if (c.answer) {
      EXPECT_EQ(*result, c.answer);
    } else {
      EXPECT_EQ(result.message(), c.message);
      EXPECT_EQ(result.error().kind, c.kind);
    }
  }
}

}  // namespace
