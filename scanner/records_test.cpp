#include "scanner/records.h"

#include <gtest/gtest.h>

namespace {

using namespace gw::scanner;
using Json = nlohmann::ordered_json;

Json valid_settings() {
  return Json{{"dpi", 300}, {"color", "gray"}, {"paper", "Letter"}, {"duplex", true}, {"engine", "naps2"}};
}

TEST(Records, SettingsAreReadWithExtraKeysIgnored) {
  auto json = valid_settings();
  json["booklet"] = true;
  auto settings = read_settings(json, "settings", "scanner_scan");
  ASSERT_TRUE(settings.ok()) << settings.message();
  EXPECT_EQ(settings->dpi, 300u);
  EXPECT_EQ(settings->color, ColorMode::Gray);
  EXPECT_EQ(settings->paper, Paper::Letter);
  EXPECT_TRUE(settings->duplex);
  EXPECT_EQ(settings->engine, Engine::Naps2);
}

TEST(Records, SettingsOutsideTheirSetsAreRejectedNamingArgumentAndCommand) {
  struct Case {
    const char* key;
    Json value;  // null removes the key
  };
  const Case cases[] = {
      {"engine", nullptr}, {"engine", "twain"}, {"color", "Color"}, {"paper", "a4"},       {"paper", "B5"},
      {"duplex", "true"},  {"dpi", -1},         {"dpi", 300.5},     {"dpi", 4294967296LL}, {"dpi", "300"},
  };
  for (const auto& c : cases) {
    auto json = valid_settings();
    if (c.value.is_null()) {
      json.erase(c.key);
    } else {
      json[c.key] = c.value;
    }
    auto settings = read_settings(json, "settings", "scanner_scan");
    ASSERT_FALSE(settings.ok()) << c.key << " " << c.value;
    EXPECT_NE(settings.message().find("settings"), std::string::npos);
    EXPECT_NE(settings.message().find("scanner_scan"), std::string::npos);
    EXPECT_NE(settings.message().find(c.key), std::string::npos) << settings.message();
  }
}

TEST(Records, DeviceNeedsBothStrings) {
  EXPECT_TRUE(read_device(Json{{"id", "a"}, {"name", "b"}}, "device", "scanner_scan").ok());
  EXPECT_FALSE(read_device(Json{{"id", "a"}}, "device", "scanner_scan").ok());
  EXPECT_FALSE(read_device(Json{{"id", 1}, {"name", "b"}}, "device", "scanner_scan").ok());
}

TEST(Records, WireForms) {
  EXPECT_EQ(page_event("\xFF\xD8"), (Json{{"kind", "page"}, {"data", "/9g="}}));
  EXPECT_EQ(status_event("Scanned page 1"), (Json{{"kind", "status"}, {"message", "Scanned page 1"}}));
  // `kind` comes first on the wire.
  EXPECT_EQ(page_event("\xFF\xD8").dump(), R"({"kind":"page","data":"/9g="})");
  EXPECT_EQ(status_event("Scanned page 1").dump(), R"({"kind":"status","message":"Scanned page 1"})");
  EXPECT_EQ(to_json({Device{"id1", "Canon"}}, true),
            (Json{{"devices", Json::array({Json{{"id", "id1"}, {"name", "Canon"}}})}, {"naps2", true}}));
}

}  // namespace
