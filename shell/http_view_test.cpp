// The host's HTTP client as the page uses it, in a real browser view (needs a
// display): fetch() through the bridge against a loopback stand-in for the
// job service, with streamed events, aborts, and the scope refused in the
// host.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "shell/shell.h"
#include "shell/testing/page_view.h"
#include "shell/testing/shell_suite.h"
#include "shell/window.h"

namespace gw::shell {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using page_test::spin_until;

std::string event(int index) {
  return "id: " + std::to_string(index) + "\ndata: {\"n\":" + std::to_string(index) + ",\"t\":\"\xc3\xa9\"}\n\n";
}

// A stand-in for the job service: finite and endless event streams, and an
// echo of what a request carried.
class JobService {
 public:
  JobService() {
    m_server.Get("/events", [this](const httplib::Request& request, httplib::Response& response) {
      const int count = request.has_param("count") ? std::stoi(request.get_param_value("count")) : 1 << 30;
      auto next = std::make_shared<int>(0);
      response.set_chunked_content_provider(
          "text/event-stream",
          [this, count, next](size_t, httplib::DataSink& sink) {
            if (*next >= count) {
              sink.done();
              return true;
            }
            const std::string text = event((*next)++);
            if (!sink.write(text.data(), text.size())) return false;
            std::this_thread::sleep_for(5ms);
            return !m_stopping;
          },
          [this](bool success) {
            if (!success) ++m_disconnects;
          });
    });
    m_server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.status = 202;
      response.set_content(request.get_header_value("Authorization") + "|" + request.body, "text/plain");
    });
    m_server.set_logger([this](const httplib::Request&, const httplib::Response&) { ++m_requests; });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    for (int i = 0; i < 200 && !m_server.is_running(); ++i) std::this_thread::sleep_for(10ms);
  }
  ~JobService() {
    m_stopping = true;
    m_server.stop();
    m_thread.join();
  }
  [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  [[nodiscard]] int port() const { return m_port; }

  std::atomic<int> m_disconnects{0};
  std::atomic<int> m_requests{0};

 private:
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
};

class HttpViewTest : public page_test::ShellSuite<HttpViewTest> {
 protected:
  static void SetUpTestSuite() {
    if (!page_test::open_display()) return;
    s_service = std::make_unique<JobService>();
    ShellOptions options{
        .title = "Gradewise",
        .app_name = "Gradewise",
        .app_version = "0.0.41",
        .http_scope = HttpScope{.api_host = s_service->origin(), .domain = "jobs.invalid"},
        .assets = std::make_unique<page_test::OnePageSource>("http test"),
        .commands = {},
        .setup = {},
    };
    if (!start_shell("shell_http_view_test-XXXXXX", std::move(options))) return;
    wait_for(page_test::kBridgeReady);
  }
  static void TearDownTestSuite() {
    ShellSuite::TearDownTestSuite();
    s_service.reset();
  }

  // Runs an async page function and answers what it resolved with, or
  // {"error": name, "message": ...} when it threw.
  static Json run(const std::string& async_body) {
    eval("(window.result = undefined, (async () => {" + async_body +
         "})().then((r) => { result = r ?? null; }, (e) => { result = { error: e.name, message: e.message }; }), "
         "true)");
    if (!wait_for("result !== undefined")) return Json("timed out");
    return eval("result");
  }

  static inline std::unique_ptr<JobService> s_service;
};

TEST_F(HttpViewTest, FetchStreamsServerSentEventsIntoThePage) {
  const Json got = run(R"(
    const response = await __GRADEWISE__.http.fetch(')" +
                       s_service->origin() + R"(/events?count=60', {
      headers: { Accept: 'text/event-stream' },
    });
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    let text = '';
    let reads = 0;
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      reads++;
      text += decoder.decode(value, { stream: true });
    }
    return { status: response.status, ok: response.ok, type: response.headers.get('content-type'), text, reads };
  )");
  std::string expected;
  for (int i = 0; i < 60; ++i) expected += event(i);
  EXPECT_EQ(got.value("status", 0), 200) << got.dump();
  EXPECT_EQ(got.value("ok", false), true);
  EXPECT_EQ(got.value("type", ""), "text/event-stream");
  EXPECT_EQ(got.value("text", ""), expected);
  EXPECT_GT(got.value("reads", 0), 1);
}

TEST_F(HttpViewTest, FetchSendsMethodHeadersAndBody) {
  const Json got = run(R"(
    const response = await __GRADEWISE__.http.fetch(')" +
                       s_service->origin() + R"(/echo', {
      method: 'POST',
      headers: { Authorization: 'Bearer pk_1', 'Content-Type': 'application/json' },
      body: JSON.stringify({ run: 'r\u00e9' }),
    });
    return { status: response.status, text: await response.text() };
  )");
  EXPECT_EQ(got, (Json{{"status", 202}, {"text", "Bearer pk_1|{\"run\":\"r\xc3\xa9\"}"}}));
}

TEST_F(HttpViewTest, RequestsOutsideTheScopeAreRefusedInTheHost) {
  const std::string out_of_scope = "Gradewise only sends requests to the job service, over HTTPS.";
  const std::string not_an_address = "The request's address is not a web address Gradewise can use.";
  const int before = s_service->m_requests;
  const std::pair<std::string, std::string> cases[] = {
      {"https://evil.example/x", out_of_scope},
      {"https://jobs.invalid/x", out_of_scope},
      {"http://127.0.0.1:" + std::to_string(s_service->port() + 1) + "/events", out_of_scope},
      {"http://127.0.0.1:" + std::to_string(s_service->port()) + "@evil.example/", not_an_address},
  };
  for (const auto& [url, sentence] : cases) {
    const Json got = run("return await __GRADEWISE__.http.fetch('" + url + "');");
    EXPECT_EQ(got, (Json{{"error", "TypeError"}, {"message", sentence}})) << url;
    // The low-level call rejects with the host's sentence itself.
    const Json raw =
        run("try { await __GRADEWISE__.http.send({ url: '" + url + "' }); return 'sent'; } catch (e) { return e; }");
    EXPECT_EQ(raw, Json(sentence)) << url;
  }
  EXPECT_EQ(s_service->m_requests, before);
}

TEST_F(HttpViewTest, AbortingOrCancellingEndsTheHostsConnection) {
  struct Case {
    const char* name;
    const char* stop;      // page code that ends the stream
    const char* expected;  // what the pending read then gives
  };
  const Case cases[] = {
      {"abort signal", "controller.abort();", "AbortError"},
      {"reader cancel", "await reader.cancel();", "done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = s_service->m_disconnects;
    const Json got = run(R"(
      const controller = new AbortController();
      const response = await __GRADEWISE__.http.fetch(')" +
                         s_service->origin() + R"(/events',
                                                       { signal: controller.signal });
      const reader = response.body.getReader();
      for (let i = 0; i < 3; i++) await reader.read();
      )" + std::string(c.stop) +
                         R"(
      try {
        for (;;) { const { done } = await reader.read(); if (done) return 'done'; }
      } catch (e) {
        return e.name;
      }
    )");
    EXPECT_EQ(got, Json(c.expected));
    EXPECT_TRUE(spin_until([&] { return s_service->m_disconnects > before; }, 10s));
  }
}

TEST_F(HttpViewTest, AbortBeforeTheAnswerRejectsTheFetch) {
  const Json got = run(R"(
    const controller = new AbortController();
    controller.abort();
    return await __GRADEWISE__.http.fetch(')" +
                       s_service->origin() + R"(/events', { signal: controller.signal });
  )");
  EXPECT_EQ(got.value("error", ""), "AbortError") << got.dump();
}

TEST_F(HttpViewTest, LeavingThePageEndsItsStreams) {
  const int before = s_service->m_disconnects;
  run(R"(
    window.stream = await __GRADEWISE__.http.fetch(')" +
      s_service->origin() + R"(/events');
    await stream.body.getReader().read();
    return true;
  )");
  eval("(location.reload(), true)");
  EXPECT_TRUE(spin_until([&] { return s_service->m_disconnects > before; }, 10s));
  ASSERT_TRUE(wait_for("document.readyState === 'complete' && !!window.__GRADEWISE__ && !window.stream"));
}

}  // namespace
}  // namespace gw::shell
