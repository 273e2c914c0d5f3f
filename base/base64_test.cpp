#include "base/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace std::string_literals;

TEST(Base64, StandardVectorsBothWays) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFF\xD8\xFF\xFE\xFB", "/9j//vs="},  // the two characters past 0-9
      {"\0\0\0"s, "AAAA"},
      {"\xC3\xA9t\xC3", "w6l0ww=="},  // a UTF-8 letter cut in half
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gw::base64::encode(c.bytes), c.text);
    EXPECT_EQ(gw::base64::decode(c.text), std::optional<std::string>(c.bytes)) << c.text;
  }
}

TEST(Base64, EveryByteValueSurvivesEveryPaddingLength) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  for (std::size_t cut : {0u, 1u, 2u}) {
    const std::string bytes = all.substr(cut);
    EXPECT_EQ(gw::base64::decode(gw::base64::encode(bytes)), bytes) << cut;
  }
}

TEST(Base64, RefusesEverythingButCanonicalPaddedText) {
  const char* refused[] = {
      "Zg",         // padding left off
      "Zg=",        // padding cut short
      "Z===",       // too much padding
      "Zm=v",       // padding inside a group
      "Zg==Zg==",   // padding before the end
      "Zh==",       // bits set below the last byte ("f" is "Zg==")
      "Zm9=",       // the same with one padding character
      "Zm9v\n",     // white space is not skipped
      "Zm9v Zm9v",  //
      "Zm-v",       // the URL-safe alphabet
      "Zm_v",       //
      "%%%%",       //
      "Zm9\x80",    // a byte outside ASCII
  };
  for (const char* text : refused) EXPECT_EQ(gw::base64::decode(text), std::nullopt) << text;
}

}  // namespace
