#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Text, AsciiLowerLeavesEverythingButAToZ) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"HTTPS", "https"},
      {"Content-Type", "content-type"},
      {"a.B-9_@[`{", "a.b-9_@[`{"},                // neighbours of A-Z and a-z stay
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
      {"  id \t", "id"}, {"\n\r\f\vB\n", "B"},
      {"a b", "a b"},                                                   // inside stays
      {" \t\n", ""},                                                    // white space only
      {"", ""},          {"\xC2\xA0id\xC2\xA0", "\xC2\xA0id\xC2\xA0"},  // a no-break space is not ASCII white space
  };
  for (const auto& c : cases) EXPECT_EQ(gw::text::trimmed(c.in), c.out) << c.in;
}

using namespace gw::text;

TEST(UnicodeText, TrimKnowsUnicodeWhiteSpaceAndLeavesInvalidBytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"  192.168.1.40 \t", "192.168.1.40"},
      {"\xC2\xA0scanner\xE2\x80\x83", "scanner"},  // no-break space, em space
      {"\xE3\x80\x80", ""},                        // ideographic space only
      {"a b", "a b"},
      {" \xFF ", "\xFF"},  // an invalid byte is never white space
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << c.in;
  EXPECT_EQ(trim_end("  x \r\n"), "  x");
}

TEST(UnicodeText, WordsAndWhiteSpaceInside) {
  EXPECT_EQ(words(" fi-7160\xC2\xA0 Scanner  x "), (std::vector<std::string_view>{"fi-7160", "Scanner", "x"}));
  EXPECT_TRUE(contains_white_space("192.168.1.40\xE2\x80\xA8x"));
  EXPECT_FALSE(contains_white_space("scanner.local"));
}

TEST(UnicodeText, Utf8ValidityAndLossyDecoding) {
  EXPECT_TRUE(is_valid_utf8("Scanned page 1 \xE2\x80\xA6"));
  for (std::string bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x80", "\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(Text, EscapeControlsKeepsOutsideTextOnOneLogLine) {
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"gradewise/prod/B-1.2_x", "gradewise/prod/B-1.2_x"},
      {"Caf\xC3\xA9 \xE2\x80\xA6", "Caf\xC3\xA9 \xE2\x80\xA6"},
      {"B\nota: bundle C loads on the next launch", "B\\nota: bundle C loads on the next launch"},
      {"a\r\tb", "a\\r\\tb"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1B[2Jwiped", "\\x1B[2Jwiped"},
      {"del\x7F", "del\\x7F"},
      {"c1 \xC2\x9B"
       "31m",
       "c1 \\u{009B}31m"},
      {"next\xC2\x85line", "next\\u{0085}line"},
      {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "ls\\u{2028}ps\\u{2029}"},
      {"bad\xFF\xC3", "bad\\xFF\\xC3"},
      // A literal backslash cannot pose as an escape.
      {"\\n", "\\\\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_controls(c.text), c.escaped) << c.escaped;
  }
}

}  // namespace
