// A demo server started in-process for a test: a fresh temporary data folder,
// free loopback ports, a fast marker, and clients that carry the bearer token
// and the active school.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "demo-server/server.h"

namespace gw::demo::testing {

using json = nlohmann::json;

struct TestServerOptions {
  int pace_ms = 15;
  int capacity = 2;
  std::size_t max_body_bytes = std::size_t{4} << 20;
  std::filesystem::path client_dir;  // a built web client to serve, if any
};

class TestServer {
 public:
  explicit TestServer(TestServerOptions options = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Stops the server and starts a new one on the same data folder.
  void restart();

  [[nodiscard]] httplib::Client api() const;
  [[nodiscard]] httplib::Client jobs() const;
  [[nodiscard]] std::string sign_in();  // the demo teacher's token
  [[nodiscard]] httplib::Headers headers(const std::string& token, const std::string& school = "sch_lakeside") const;

  // JSON calls as the signed-in teacher in the demo school.
  httplib::Result get(const std::string& path);
  httplib::Result post(const std::string& path, const json& body);
  httplib::Result patch(const std::string& path, const json& body);
  httplib::Result put(const std::string& path, const json& body);
  httplib::Result del(const std::string& path, const json& body = nullptr);

  [[nodiscard]] const std::filesystem::path& data_dir() const { return m_dir; }
  [[nodiscard]] int port() const { return m_server->port(); }

 private:
  void start();
  TestServerOptions m_options;
  std::filesystem::path m_dir;
  std::unique_ptr<DemoServer> m_server;
  std::string m_token;
};

json body_of(const httplib::Result& result);
// A sample page in the upload form that names it by address.
json sample_page(const std::string& paper, int page);

}  // namespace gw::demo::testing
