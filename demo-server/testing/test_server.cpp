#include "demo-server/testing/test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace gw::demo::testing {

TestServer::TestServer(TestServerOptions options) : m_options(options) {
  char pattern[] = "/tmp/gw-demo-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) throw std::runtime_error("couldn't make a temporary folder");
  m_dir = made;
  start();
}

TestServer::~TestServer() {
  m_server.reset();
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

void TestServer::start() {
  Options o;
  o.data_dir = m_dir;
  o.port = 0;
  o.jobs_port = 0;
  o.pace_ms = m_options.pace_ms;
  o.capacity = m_options.capacity;
  o.max_body_bytes = m_options.max_body_bytes;
  o.client_dir = m_options.client_dir;
  o.draw_papers_in_background = false;
  auto server = DemoServer::create(o);
  if (!server) throw std::runtime_error(server.message());
  if (auto started = (*server)->start(); !started) throw std::runtime_error(started.message());
  m_server = std::move(*server);
}

void TestServer::restart() {
  m_server.reset();
  start();
}

httplib::Client TestServer::api() const {
  httplib::Client client("127.0.0.1", m_server->port());
  client.set_read_timeout(20, 0);
  return client;
}

httplib::Client TestServer::jobs() const {
  httplib::Client client("127.0.0.1", m_server->jobs_port());
  client.set_read_timeout(20, 0);
  return client;
}

std::string TestServer::sign_in() {
  auto result = api().Post("/api/auth/sign-in/email",
                           R"({"email":"teacher@lakeside.demo","password":"mark-my-papers"})", "application/json");
  if (!result || result->status != 200) throw std::runtime_error("demo teacher sign-in failed");
  return result->get_header_value("set-auth-token");
}

httplib::Headers TestServer::headers(const std::string& token, const std::string& school) const {
  httplib::Headers h = {{"authorization", "Bearer " + token}};
  if (!school.empty()) h.emplace("x-school-id", school);
  return h;
}

httplib::Result TestServer::get(const std::string& path) {
  if (m_token.empty()) m_token = sign_in();
  return api().Get(path.c_str(), headers(m_token));
}

httplib::Result TestServer::post(const std::string& path, const json& body) {
  if (m_token.empty()) m_token = sign_in();
  return api().Post(path.c_str(), headers(m_token), body.is_null() ? "" : body.dump(), "application/json");
}

httplib::Result TestServer::patch(const std::string& path, const json& body) {
  if (m_token.empty()) m_token = sign_in();
  return api().Patch(path.c_str(), headers(m_token), body.dump(), "application/json");
}

httplib::Result TestServer::put(const std::string& path, const json& body) {
  if (m_token.empty()) m_token = sign_in();
  return api().Put(path.c_str(), headers(m_token), body.dump(), "application/json");
}

httplib::Result TestServer::del(const std::string& path, const json& body) {
  if (m_token.empty()) m_token = sign_in();
  if (body.is_null()) return api().Delete(path.c_str(), headers(m_token));
  return api().Delete(path.c_str(), headers(m_token), body.dump(), "application/json");
}

json body_of(const httplib::Result& result) {
  if (!result) return nullptr;
  if (result->body.empty()) return nullptr;
  return json::parse(result->body, nullptr, false);
}

json sample_page(const std::string& paper, int page) {
  char kk[8];
  std::snprintf(kk, sizeof kk, "%02d", page);
  return {{"url", "http://127.0.0.1:8787/demo/gradewise-papers/" + paper + "/page_" + kk + ".jpg"}};
}

}  // namespace gw::demo::testing
