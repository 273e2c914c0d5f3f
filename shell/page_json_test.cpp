#include "shell/page_json.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include "shell/bridge_script.h"

namespace gw::shell {
namespace {

using Json = nlohmann::ordered_json;

// Evaluates the encoded value in a real JavaScript engine, as the page would,
// inside a script element's worth of surrounding code, and reads it back.
class InPage : public ::testing::Test {
 protected:
  void SetUp() override { m_context = jsc_context_new(); }
  void TearDown() override { g_object_unref(m_context); }

  Json round_trip(const Json& value) {
    const std::string script = "var hits = 0; var got = (" + json_for_script(value) + "); JSON.stringify(got)";
    JSCValue* result = jsc_context_evaluate(m_context, script.c_str(), static_cast<gssize>(script.size()));
    JSCException* exception = jsc_context_get_exception(m_context);
    EXPECT_EQ(exception, nullptr) << (exception ? jsc_exception_get_message(exception) : "");
    gchar* text = jsc_value_to_string(result);
    Json out = Json::parse(text);
    g_free(text);
    g_object_unref(result);
    JSCValue* hits = jsc_context_evaluate(m_context, "hits", -1);
    EXPECT_EQ(jsc_value_to_int32(hits), 0) << "injected code ran";
    g_object_unref(hits);
    return out;
  }

  JSCContext* m_context = nullptr;
};

TEST_F(InPage, HostileStringsArriveUnchangedAndRunNothing) {
  const std::vector<std::string> hostile = {
      "\"</script><script>alert(1)</script>\xE2\x80\xA8'",
      "'); hits++; ('",
      "\"); hits++; (\"",
      "\\\"); hits++; //",
      "line\xE2\x80\xA8separator\xE2\x80\xA9paragraph",
      "<!-- <script> -->",
      "`${hits++}`",
      std::string("nul\0inside", 10),
  };
  for (const auto& text : hostile) {
    EXPECT_EQ(round_trip(Json{{"message", text}, {text, {text}}}), (Json{{"message", text}, {text, {text}}}));
  }
}

TEST_F(InPage, EncodingIsPlainAsciiWithoutMarkup) {
  const auto encoded = json_for_script(Json{{"a", "</script>&<!--\xE2\x80\xA8\xC3\xA9"}});
  for (unsigned char c : encoded) EXPECT_LT(c, 0x80);
  EXPECT_EQ(encoded.find('<'), std::string::npos);
  EXPECT_EQ(encoded.find('>'), std::string::npos);
  EXPECT_EQ(encoded.find('&'), std::string::npos);
}

TEST_F(InPage, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(round_trip(Json("bad \xff byte")), Json("bad \xEF\xBF\xBD byte"));
}

TEST_F(InPage, BridgeScriptCarriesHostileSettingsAsData) {
  // The settings are spliced into the injected script; they must stay data.
  const std::string script = bridge_script({
      .token = "t'\"</script>",
      .platform = "linux",
      .app_name = "Grade\"wise');hits++;('",
      .app_version = "0.0.41\xE2\x80\xA8",
  });
  const std::string page = "var hits = 0; var window = { webkit: { messageHandlers: { gradewise: {} } } };\n" + script +
                           "JSON.stringify([window.__GRADEWISE__.app, window.__GRADEWISE__.platform, hits])";
  JSCValue* result = jsc_context_evaluate(m_context, page.c_str(), static_cast<gssize>(page.size()));
  ASSERT_EQ(jsc_context_get_exception(m_context), nullptr)
      << jsc_exception_get_message(jsc_context_get_exception(m_context));
  gchar* text = jsc_value_to_string(result);
  EXPECT_EQ(Json::parse(text),
            (Json{{{"name", "Grade\"wise');hits++;('"}, {"version", "0.0.41\xE2\x80\xA8"}}, "linux", 0}));
  g_free(text);
  g_object_unref(result);
}

}  // namespace
}  // namespace gw::shell
