#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Text, AsciiLowerLeavesEverythingButAToZ) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"HTTPS", "https"},
      {"Content-Type", "content-type"},
      {"a.B-9_@[`{", "a.b-9_@[`{"},                 // neighbours of A-Z and a-z stay
      {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},  // "ÉTÉ": only the ASCII letter changes
      {"\xC0\xDE", "\xC0\xDE"},                    // Latin-1 capitals are bytes, not letters
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(gw::text::ascii_lower(c.in), c.out) << c.in;
}

TEST(Text, TrimmedDropsAsciiWhiteSpaceAtBothEnds) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"  id \t", "id"},
      {"\n\r\f\vB\n", "B"},
      {"a b", "a b"},                        // inside stays
      {" \t\n", ""},                         // white space only
      {"", ""},
      {"\xC2\xA0id\xC2\xA0", "\xC2\xA0id\xC2\xA0"},  // a no-break space is not ASCII white space
  };
  for (const auto& c : cases) EXPECT_EQ(gw::text::trimmed(c.in), c.out) << c.in;
}

}  // namespace
