#include "shell/bridge_message.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

namespace gw::shell {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

class BridgeMessage : public ::testing::Test {
 protected:
  void SetUp() override { m_context = jsc_context_new(); }
  void TearDown() override { g_object_unref(m_context); }

  // The message a page script posts: `source` evaluated in a JavaScript engine.
  std::optional<Json> read(const std::string& source) {
    JSCValue* value = jsc_context_evaluate(m_context, source.c_str(), static_cast<gssize>(source.size()));
    auto call = bridge_call(value, kToken);
    g_object_unref(value);
    return call;
  }

  JSCContext* m_context = nullptr;
};

TEST_F(BridgeMessage, OnlyTheInjectedScriptsCallsAreCalls) {
  const std::string token = std::string("'") + kToken + "'";
  struct Case {
    const char* what;
    std::string source;
    bool call;
  };
  const Case cases[] = {
      {"a call", "JSON.stringify({token: " + token + ", kind: 'invoke', command: 'greet'})", true},
      {"no token", "JSON.stringify({kind: 'invoke', command: 'greet'})", false},
      {"another token", "JSON.stringify({token: 'x" + std::string(kToken + 1) + "', kind: 'invoke'})", false},
      {"a token that is not a string", "JSON.stringify({token: 1, kind: 'invoke'})", false},
      {"no kind", "JSON.stringify({token: " + token + "})", false},
      {"a kind that is not a string", "JSON.stringify({token: " + token + ", kind: ['invoke']})", false},
      {"an object, not its text", "({token: " + token + ", kind: 'invoke'})", false},
      {"a list", "JSON.stringify([" + token + ", 'invoke'])", false},
      {"text that is not JSON", "'{token: " + token + "'", false},
      {"a number", "42", false},
  };
  for (const auto& c : cases) {
    auto call = read(c.source);
    EXPECT_EQ(call.has_value(), c.call) << c.what;
    if (call) {
      EXPECT_EQ((*call)["command"], "greet") << c.what;
    }
  }
}

// Every message's text is copied out of the engine; the copy must be given
// back, or each call the page makes costs its size for good.
TEST_F(BridgeMessage, ReadingAMessageKeepsNoMemory) {
  const std::string source = "JSON.stringify({token: '" + std::string(kToken) +
                             "', kind: 'invoke', command: 'page_upright', args: {data: 'A'.repeat(1 << 20)}})";
  JSCValue* value = jsc_context_evaluate(m_context, source.c_str(), static_cast<gssize>(source.size()));
  auto in_use = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
  };
  ASSERT_TRUE(bridge_call(value, kToken));
  const std::size_t before = in_use();
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(bridge_call(value, kToken));
  const std::size_t after = in_use();
  g_object_unref(value);
  // 64 lost copies would be 64 MiB.
  EXPECT_LT(after, before + (16u << 20)) << "grew by " << (after - before) / 1024 << " KiB";
}

}  // namespace
}  // namespace gw::shell
