// Which documents the bridge serves, in a real browser view (needs a display):
// the client's own top-level documents get it and are answered; the main frame
// cannot be taken from the client; and a document of the file server or a
// data: document that does reach the top frame gets no bridge, and its
// messages are refused even when they carry the client's token.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "shell/app_protocol.h"
#include "shell/shell.h"
#include "shell/testing/page_view.h"
#include "shell/testing/shell_suite.h"
#include "shell/window.h"

namespace gw::shell {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using page_test::spin_until;

std::atomic<int> g_runs{0};

host::CommandResult test_run(const host::Args&, host::Context&) { return Json(++g_runs); }

const host::CommandSpec kCommands[] = {{"test_run", {}, test_run}};

// The file server the page's policy names, with one guide page.
class FileServer {
 public:
  FileServer() {
    m_server.Get("/guide.html", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<!doctype html><title>guide</title><p>guide</p>", "text/html");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    for (int i = 0; i < 200 && !m_server.is_running(); ++i) std::this_thread::sleep_for(10ms);
  }
  ~FileServer() {
    m_server.stop();
    m_thread.join();
  }
  [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

 private:
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
};

class OriginViewTest : public page_test::ShellSuite<OriginViewTest> {
 protected:
  static void SetUpTestSuite() {
    if (!page_test::open_display()) return;
    s_files = std::make_unique<FileServer>();
    CspSources csp{};
    csp.file_server = s_files->origin();
    ShellOptions options{
        .title = "Gradewise",
        .app_name = "Gradewise",
        .app_version = "0.0.41",
        .csp = csp,
        .assets = std::make_unique<page_test::OnePageSource>("origin test"),
        .commands = kCommands,
        .setup = {},
    };
    if (!start_shell("shell_origin_view_test-XXXXXX", std::move(options))) return;
    g_signal_connect(view(), "load-changed", G_CALLBACK(+[](WebKitWebView* web_view, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_COMMITTED) s_committed.emplace_back(webkit_web_view_get_uri(web_view));
                     }),
                     nullptr);
    g_signal_connect(view(), "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError*, gpointer) -> gboolean {
                       s_failed.emplace_back(uri);
                       return FALSE;
                     }),
                     nullptr);
    wait_for_client();
  }
  static void TearDownTestSuite() {
    ShellSuite::TearDownTestSuite();
    s_files.reset();
  }
  void SetUp() override {
    ShellSuite::SetUp();
    s_committed.clear();
    s_failed.clear();
  }

  static bool wait_for_client() {
    return wait_for(
        "location.href === 'gradewise://app/' && document.readyState === 'complete' && "
        "!!window.__GRADEWISE__");
  }
  static std::string uri() { return webkit_web_view_get_uri(view()); }

  // Posts a call of test_run straight to the bridge's handler, as a page
  // script can, and answers the host's reply.
  static Json post_run(const std::string& token) {
    eval("(window.reply = undefined, window.webkit.messageHandlers.gradewise.postMessage(JSON.stringify({ token: " +
         Json(token).dump() +
         ", kind: 'invoke', command: 'test_run', args: {} })).then((r) => { reply = JSON.parse(r); }, "
         "(e) => { reply = { error: String(e) }; }), true)");
    if (!wait_for("reply !== undefined")) return Json("no reply");
    return eval("reply");
  }

  // The client's token, as a document that had the bridge could learn it. The
  // call that gives it away is answered before this returns, so a test that
  // counts runs from here on does not count it.
  static std::string client_token() {
    eval(R"((() => {
      const stringify = JSON.stringify;
      JSON.stringify = function (value) {
        if (value && typeof value.token === 'string') window.token = value.token;
        return stringify.apply(this, arguments);
      };
      window.tokenCallDone = false;
      __GRADEWISE__.invoke('test_run').finally(() => { window.tokenCallDone = true; });
      return true;
    })())");
    if (!wait_for("typeof window.token === 'string' && window.tokenCallDone")) return {};
    return eval("token").get<std::string>();
  }

  static inline std::unique_ptr<FileServer> s_files;
  static inline std::vector<std::string> s_committed;
  static inline std::vector<std::string> s_failed;
};

TEST_F(OriginViewTest, TheClientIsAnswered) {
  const int before = g_runs;
  eval("(window.answer = undefined, __GRADEWISE__.invoke('test_run').then((r) => { answer = r; }), true)");
  ASSERT_TRUE(wait_for("answer !== undefined"));
  EXPECT_EQ(eval("answer"), Json(before + 1));
  EXPECT_EQ(post_run(client_token()).value("ok", false), true);
}

// The file server's document and a data: document are turned away before
// they replace the client; an empty document is replaced by the client.
TEST_F(OriginViewTest, TheMainFrameStaysOnTheClient) {
  const std::string guide = s_files->origin() + "/guide.html";
  struct Case {
    const char* what;
    std::string script;
    std::string refused;  // the address whose load fails; empty: replaced by the client
  };
  const Case cases[] = {
      {"the file server", "location.href = '" + guide + "'", guide},
      {"a data: document", "location.href = 'data:text/html,<p>data'", "data:text/html,<p>data"},
      {"an empty document", "location.href = 'about:blank'", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s_committed.clear();
    s_failed.clear();
    eval("(window.kept = true, setTimeout(() => { " + c.script + " }), true)");
    if (!c.refused.empty()) {
      ASSERT_TRUE(spin_until([&] { return !s_failed.empty() || !s_committed.empty(); }, 15s));
      EXPECT_EQ(s_committed, std::vector<std::string>{});
      EXPECT_EQ(s_failed, std::vector<std::string>{c.refused});
      EXPECT_EQ(eval("window.kept === true && location.href"), Json("gradewise://app/"));
    } else {
      ASSERT_TRUE(spin_until([&] { return s_committed.size() >= 2; }, 15s)) << testing::PrintToString(s_committed);
      EXPECT_EQ(s_committed.back(), "gradewise://app/");
    }
    ASSERT_TRUE(wait_for_client());
  }
}

// With the shell's navigation rules switched off, other documents do reach the
// top frame; the bridge still serves only the client.
TEST_F(OriginViewTest, OtherDocumentsInTheTopFrameGetNoBridge) {
  const std::string token = client_token();
  ASSERT_FALSE(token.empty());
  const int runs = g_runs;
  // The shell's own handlers of these signals, which get the shell as their data.
  const auto shells_handlers = [](const char* signal, auto change) {
    return change(view(), static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                  g_signal_lookup(signal, WEBKIT_TYPE_WEB_VIEW), 0, nullptr, nullptr, s_shell.get());
  };
  for (const char* signal : {"decide-policy", "load-changed"}) {
    ASSERT_EQ(shells_handlers(signal, g_signal_handlers_block_matched), 1u) << signal;
  }
  const std::string documents[] = {s_files->origin() + "/guide.html", "data:text/html,<title>data</title><p>data"};
  for (const auto& document : documents) {
    SCOPED_TRACE(document);
    webkit_web_view_load_uri(view(), document.c_str());
    ASSERT_TRUE(wait_for("location.href === " + Json(document).dump() + " && document.readyState === 'complete'"))
        << uri();
    EXPECT_EQ(eval("typeof window.__GRADEWISE__"), Json("undefined"));
    EXPECT_EQ(post_run(token),
              (Json{{"ok", false}, {"error", "The Gradewise bridge refused a message it did not recognise."}}));
  }
  EXPECT_EQ(g_runs, runs);
  for (const char* signal : {"decide-policy", "load-changed"})
    shells_handlers(signal, g_signal_handlers_unblock_matched);
  webkit_web_view_load_uri(view(), kStartUri);
  ASSERT_TRUE(wait_for_client());
  EXPECT_EQ(post_run(token).value("ok", false), true);
}

}  // namespace
}  // namespace gw::shell
