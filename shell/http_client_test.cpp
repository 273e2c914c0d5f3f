// The HTTP client against a real server on loopback: streamed server-sent
// events, the request as the server sees it, cancelling at each step, the
// stall limit, redirects and the scope.
#include "shell/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <optional>
#include <thread>

namespace gw::shell {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCancelled = "The request was cancelled.";

std::string event(int index) {
  const std::string number = std::to_string(index);
  return "id: " + number + "\ndata: {\"n\":" + number + "}\n\n";
}

// What the client handed back for one request, waited on with a bound.
struct Outcome : std::enable_shared_from_this<Outcome> {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Result<HttpResponseHead>> head;
  std::string body;
  int chunks = 0;
  std::optional<Result<void>> end;

  HttpClient::HeadCallback head_callback() {
    return [self = shared_from_this()](Result<HttpResponseHead> value) {
      std::lock_guard lock(self->mutex);
      self->head = std::move(value);
      self->changed.notify_all();
    };
  }
  HttpClient::ChunkCallback chunk_callback() {
    return [self = shared_from_this()](std::string chunk) {
      std::lock_guard lock(self->mutex);
      self->body += chunk;
      ++self->chunks;
      self->changed.notify_all();
    };
  }
  HttpClient::EndCallback end_callback() {
    return [self = shared_from_this()](Result<void> value) {
      std::lock_guard lock(self->mutex);
      self->end = std::move(value);
      self->changed.notify_all();
    };
  }
  template <class Predicate>
  bool wait(Predicate done, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return done(*this); });
  }
};

std::string header(const HttpResponseHead& head, std::string_view name) {
  for (const auto& [key, value] : head.headers) {
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return value;
    }
  }
  return {};
}

class HttpClientTest : public testing::Test {
 protected:
  void SetUp() override {
    m_server.Get("/events", [this](const httplib::Request& request, httplib::Response& response) {
      const int count = request.has_param("count") ? std::stoi(request.get_param_value("count")) : 1000000;
      const bool stall = request.has_param("stall");
      response.set_header("X-Run", "r1");
      auto next = std::make_shared<int>(0);
      response.set_chunked_content_provider(
          "text/event-stream",
          [this, count, stall, next](size_t, httplib::DataSink& sink) {
            const int index = (*next)++;
            if (index >= count) {
              sink.done();
              return true;
            }
            const std::string text = event(index);
            if (!sink.write(text.data(), text.size())) {
              m_disconnects++;
              return false;
            }
            if (stall) {
              for (int i = 0; i < 100 && !m_stopping; ++i) std::this_thread::sleep_for(50ms);
            } else {
              std::this_thread::sleep_for(10ms);
            }
            return true;
          },
          [this](bool success) {
            if (!success) m_disconnects++;
          });
    });
    m_server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.status = 201;
      response.set_content(request.method + "|" + request.get_header_value("Authorization") + "|" +
                               request.get_header_value("Content-Type") + "|" + request.body,
                           "text/plain");
    });
    m_server.Get("/slow-head", [this](const httplib::Request&, httplib::Response& response) {
      for (int i = 0; i < 200 && !m_stopping; ++i) std::this_thread::sleep_for(25ms);
      response.set_content("late", "text/plain");
    });
    m_server.Get("/redirect", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("http://127.0.0.1:" + std::to_string(m_port) + "/target");
    });
    m_server.Get("/target", [this](const httplib::Request&, httplib::Response& response) {
      m_target_hits++;
      response.set_content("target", "text/plain");
    });
    m_server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(4096, 'x'), "text/plain");
    });
    m_server.set_logger([this](const httplib::Request&, const httplib::Response&) { m_requests++; });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(m_port, 0);
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    for (int i = 0; i < 200 && !m_server.is_running(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(m_server.is_running());
  }

  void TearDown() override {
    m_client.reset();
    m_stopping = true;
    m_server.stop();
    m_thread.join();
    m_pool.wait_idle();
  }

  HttpClient& client(HttpClientOptions options = {}) {
    options.pool = &m_pool;
    options.scope = HttpScope{.api_host = origin(), .domain = "jobs.invalid"};
    m_client = std::make_unique<HttpClient>(std::move(options));
    return *m_client;
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  std::string events(int count) const {
    std::string out;
    for (int i = 0; i < count; ++i) out += event(i);
    return out;
  }

  WorkerPool m_pool{std::chrono::milliseconds(200)};
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_disconnects{0};
  std::atomic<int> m_target_hits{0};
  std::atomic<int> m_requests{0};
  std::unique_ptr<HttpClient> m_client;
};

TEST_F(HttpClientTest, StreamsServerSentEventsInOrderAsTheyArrive) {
  auto& http = client();
  auto id =
      http.send({.method = "GET", .url = origin() + "/events?count=20", .headers = {{"Accept", "text/event-stream"}}});
  ASSERT_TRUE(id.ok()) << id.message();
  auto out = std::make_shared<Outcome>();
  http.response(*id, out->head_callback());
  ASSERT_TRUE(out->wait([](auto& o) { return o.head.has_value(); }));
  ASSERT_TRUE(out->head->ok()) << out->head->message();
  EXPECT_EQ((*out->head)->status, 200);
  EXPECT_EQ((*out->head)->status_text, "OK");
  EXPECT_EQ(header(**out->head, "x-run"), "r1");
  EXPECT_EQ(header(**out->head, "content-type"), "text/event-stream");

  http.read_body(*id, out->chunk_callback(), out->end_callback());
  ASSERT_TRUE(out->wait([](auto& o) { return o.end.has_value(); }));
  ASSERT_TRUE(out->end->ok()) << out->end->message();
  EXPECT_EQ(out->body, events(20));
  // Streamed, not collected: the events came in several pieces.
  EXPECT_GT(out->chunks, 2);
  EXPECT_EQ(http.open_requests(), 0u);
}

TEST_F(HttpClientTest, SendsMethodHeadersAndBodyAsGiven) {
  auto& http = client();
  auto id = http.send({.method = "post",
                       .url = origin() + "/echo",
                       .headers = {{"Authorization", "Bearer t0k"},
                                   {"Content-Type", "application/json"},
                                   {"Host", "evil.example"},
                                   {"Content-Length", "1"}},
                       .body = R"({"run":"r1"})"});
  ASSERT_TRUE(id.ok()) << id.message();
  auto out = std::make_shared<Outcome>();
  http.read_body(*id, out->chunk_callback(), out->end_callback());
  http.response(*id, out->head_callback());
  ASSERT_TRUE(out->wait([](auto& o) { return o.end.has_value() && o.head.has_value(); }));
  ASSERT_TRUE(out->head->ok());
  EXPECT_EQ((*out->head)->status, 201);
  EXPECT_EQ(out->body, R"(POST|Bearer t0k|application/json|{"run":"r1"})");
}

TEST_F(HttpClientTest, RefusesRequestsItCannotSendSafelyWithoutConnecting) {
  auto& http = client();
  const HttpRequest refused[] = {
      {.url = "http://127.0.0.1:" + std::to_string(m_port + 1) + "/events"},
      {.url = "https://evil.example/x"},
      {.url = "http://127.0.0.1:" + std::to_string(m_port) + "@evil.example/"},
      {.url = origin() + "/events", .headers = {{"X-A", "1\r\nX-B: 2"}}},
      {.url = origin() + "/events", .headers = {{"Bad Name", "1"}}},
      {.method = "CONNECT", .url = origin() + "/events"},
      {.method = "GET /x HTTP/1.1\r\n", .url = origin() + "/events"},
  };
  for (const auto& request : refused) {
    auto id = http.send(request);
    EXPECT_FALSE(id.ok()) << request.url << " " << request.method;
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(m_requests, 0);
  EXPECT_EQ(http.open_requests(), 0u);
}

TEST_F(HttpClientTest, RedirectIsAnsweredNotFollowed) {
  auto& http = client();
  auto id = http.send({.url = origin() + "/redirect"});
  ASSERT_TRUE(id.ok());
  auto out = std::make_shared<Outcome>();
  http.response(*id, out->head_callback());
  ASSERT_TRUE(out->wait([](auto& o) { return o.head.has_value(); }));
  ASSERT_TRUE(out->head->ok());
  EXPECT_EQ((*out->head)->status, 302);
  EXPECT_EQ(header(**out->head, "location"), origin() + "/target");
  http.cancel(*id);
  EXPECT_EQ(m_target_hits, 0);
}

TEST_F(HttpClientTest, CancellingEndsTheStreamAndTheConnection) {
  struct Step {
    const char* name;
    bool body_only;
    bool end_ok;
  };
  for (const Step step : {Step{"cancel", false, false}, Step{"cancel body", true, true}}) {
    SCOPED_TRACE(step.name);
    m_disconnects = 0;
    auto& http = client();
    auto id = http.send({.url = origin() + "/events"});
    ASSERT_TRUE(id.ok());
    auto out = std::make_shared<Outcome>();
    http.read_body(*id, out->chunk_callback(), out->end_callback());
    ASSERT_TRUE(out->wait([](auto& o) { return o.chunks >= 3; }));
    step.body_only ? http.cancel_body(*id) : http.cancel(*id);
    ASSERT_TRUE(out->wait([](auto& o) { return o.end.has_value(); }));
    EXPECT_EQ(out->end->ok(), step.end_ok);
    if (!step.end_ok) {
      EXPECT_EQ(out->end->message(), kCancelled);
    }
    const std::size_t length = [&] {
      std::lock_guard lock(out->mutex);
      return out->body.size();
    }();
    // The server notices the closed connection; nothing more reaches the page.
    for (int i = 0; i < 200 && m_disconnects == 0; ++i) std::this_thread::sleep_for(25ms);
    EXPECT_GT(m_disconnects, 0);
    std::lock_guard lock(out->mutex);
    EXPECT_EQ(out->body.size(), length);
    EXPECT_EQ(http.open_requests(), 0u);
  }
}

TEST_F(HttpClientTest, CancelBeforeTheAnswerRejectsTheWaitingResponse) {
  auto& http = client();
  auto id = http.send({.url = origin() + "/slow-head"});
  ASSERT_TRUE(id.ok());
  auto out = std::make_shared<Outcome>();
  http.response(*id, out->head_callback());
  std::this_thread::sleep_for(100ms);
  http.cancel(*id);
  ASSERT_TRUE(out->wait([](auto& o) { return o.head.has_value(); }, 2s));
  ASSERT_FALSE(out->head->ok());
  EXPECT_EQ(out->head->message(), kCancelled);
  // Asking again about an ended request is answered, not left hanging.
  auto again = std::make_shared<Outcome>();
  http.response(*id, again->head_callback());
  ASSERT_TRUE(again->head.has_value());
  EXPECT_FALSE(again->head->ok());
}

TEST_F(HttpClientTest, AQuietStreamIsEndedByTheStallLimit) {
  auto& http = client({.stall_timeout = 1s});
  auto id = http.send({.url = origin() + "/events?stall=1"});
  ASSERT_TRUE(id.ok());
  auto out = std::make_shared<Outcome>();
  http.read_body(*id, out->chunk_callback(), out->end_callback());
  ASSERT_TRUE(out->wait([](auto& o) { return o.end.has_value(); }));
  ASSERT_FALSE(out->end->ok());
  EXPECT_EQ(out->end->message(), "The job service did not answer in time.");
  EXPECT_EQ(out->body, events(1));
}

TEST_F(HttpClientTest, BodyArrivingBeforeTheReadIsHeldWithinItsLimit) {
  struct Case {
    std::size_t limit;
    bool whole;
  };
  for (const Case c : {Case{1 << 20, true}, Case{1000, false}}) {
    SCOPED_TRACE(c.limit);
    auto& http = client({.max_held_bytes = c.limit});
    auto id = http.send({.url = origin() + "/big"});
    ASSERT_TRUE(id.ok());
    auto out = std::make_shared<Outcome>();
    http.response(*id, out->head_callback());
    ASSERT_TRUE(out->wait([](auto& o) { return o.head.has_value(); }));
    ASSERT_TRUE(out->head->ok());
    std::this_thread::sleep_for(300ms);  // the transfer finishes before anyone reads
    http.read_body(*id, out->chunk_callback(), out->end_callback());
    ASSERT_TRUE(out->wait([](auto& o) { return o.end.has_value(); }));
    EXPECT_EQ(out->end->ok(), c.whole);
    if (c.whole) {
      EXPECT_EQ(out->body, std::string(4096, 'x'));
    } else {
      EXPECT_EQ(out->end->message(), "The job service's answer was too large to hold.");
    }
    EXPECT_EQ(http.open_requests(), 0u);
  }
}

TEST_F(HttpClientTest, AnUnreachableServiceIsOneSentence) {
  // A port that was free a moment ago, in scope because it is the API host.
  const int port = [] {
    const int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(socket_fd);
    return static_cast<int>(ntohs(address.sin_port));
  }();
  HttpClient http({.pool = &m_pool, .scope = {.api_host = "http://127.0.0.1:" + std::to_string(port)}});
  auto id = http.send({.url = "http://127.0.0.1:" + std::to_string(port) + "/events"});
  ASSERT_TRUE(id.ok());
  auto out = std::make_shared<Outcome>();
  http.response(*id, out->head_callback());
  ASSERT_TRUE(out->wait([](auto& o) { return o.head.has_value(); }));
  ASSERT_FALSE(out->head->ok());
  EXPECT_EQ(out->head->message(), "The job service could not be reached.");
  // Nothing is left open for a body that cannot come, and asking for it
  // anyway is answered.
  EXPECT_EQ(http.open_requests(), 0u);
  http.read_body(*id, out->chunk_callback(), out->end_callback());
  ASSERT_TRUE(out->end.has_value());
  EXPECT_FALSE(out->end->ok());
}

}  // namespace
}  // namespace gw::shell

namespace gw::shell {
namespace {

// HTTPS is checked as usual: a server whose certificate nobody vouches for is
// not spoken to, even at an address in scope.
TEST(HttpClientTls, RefusesAnUntrustedCertificate) {
  char folder_template[] = "/tmp/shell_http_tls-XXXXXX";
  const std::string folder = mkdtemp(folder_template);
  const std::string make_cert = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
                                folder + "/key.pem' -out '" + folder + "/cert.pem' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make_cert.c_str()), 0);
  httplib::SSLServer server((folder + "/cert.pem").c_str(), (folder + "/key.pem").c_str());
  std::atomic<int> served{0};
  server.Get("/events", [&](const httplib::Request&, httplib::Response& response) {
    ++served;
    response.set_content("data: 1\n\n", "text/event-stream");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  for (int i = 0; i < 200 && !server.is_running(); ++i) std::this_thread::sleep_for(10ms);
  struct Stop {
    httplib::SSLServer& server;
    std::thread& thread;
    std::string folder;
    ~Stop() {
      server.stop();
      thread.join();
      (void)!std::system(("rm -rf '" + folder + "'").c_str());
    }
  } stop{server, thread, folder};

  WorkerPool pool{std::chrono::milliseconds(200)};
  const std::string origin = "https://127.0.0.1:" + std::to_string(port);
  {
    HttpClient http({.pool = &pool, .scope = {.api_host = origin}});
    auto id = http.send({.url = origin + "/events"});
    ASSERT_TRUE(id.ok()) << id.message();
    auto out = std::make_shared<Outcome>();
    http.response(*id, out->head_callback());
    ASSERT_TRUE(out->wait([](auto& o) { return o.head.has_value(); }));
    ASSERT_FALSE(out->head->ok());
    EXPECT_EQ(out->head->message(), "The secure connection to the job service could not be set up.");
  }
  pool.wait_idle();
  EXPECT_EQ(served, 0);
}

}  // namespace
}  // namespace gw::shell
