#include "scanner/text.h"

#include <gtest/gtest.h>

namespace {

using namespace gw::scanner;

TEST(Text, TrimKnowsUnicodeWhiteSpaceAndLeavesInvalidBytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"  192.168.1.40 \t", "192.168.1.40"},
      {"\xC2\xA0scanner\xE2\x80\x83", "scanner"},  // no-break space, em space
      {"\xE3\x80\x80", ""},                         // ideographic space only
      {"a b", "a b"},
      {" \xFF ", "\xFF"},  // an invalid byte is never white space
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
  EXPECT_EQ(trim_end("  x \r\n"), "  x");
}

TEST(Text, WordsAndWhiteSpaceInside) {
  EXPECT_EQ(words(" fi-7160\xC2\xA0 Scanner  x "), (std::vector<std::string_view>{"fi-7160", "Scanner", "x"}));
  EXPECT_TRUE(contains_white_space("192.168.1.40\xE2\x80\xA8x"));
  EXPECT_FALSE(contains_white_space("scanner.local"));
}

TEST(Text, Utf8ValidityAndLossyDecoding) {
  EXPECT_TRUE(is_valid_utf8("Scanned page 1 \xE2\x80\xA6"));
  for (std::string bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x80", "\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
  EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

}  // namespace
