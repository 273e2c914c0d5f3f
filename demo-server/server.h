// gradewise-demo-server: a local stand-in for the school platform. It answers
// the auth and data API on one loopback port, runs the simulated AI marker and
// its job service (live streams of a marking run) on a second port, draws the
// sample papers, and serves page images, the built web client and a release
// folder. It is a demo, not the production server.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"

namespace gw::demo {

struct Options {
  std::filesystem::path data_dir;
  std::string host = "127.0.0.1";
  int port = 8787;
  int jobs_port = 8788;
  std::filesystem::path client_dir;   // built web client served at "/", optional
  std::filesystem::path release_dir;  // served at "/releases/", optional
  std::string teacher_email = "teacher@lakeside.demo";
  std::string teacher_password = "mark-my-papers";
  int pace_ms = 700;  // time the marker spends on one question
  int capacity = 4;   // papers the marker works on at once; the rest wait
  std::size_t max_body_bytes = std::size_t{64} << 20;
  bool draw_papers_in_background = true;
};

class DemoServer {
 public:
  // Opens (or creates and seeds) the data folder and prepares both servers.
  [[nodiscard]] static Result<std::unique_ptr<DemoServer>> create(Options options);
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  // Binds both ports (0 picks a free one) and starts serving on threads of
  // its own. Fails with a sentence when a port is taken.
  [[nodiscard]] Result<void> start();
  void stop();

  [[nodiscard]] int port() const;
  [[nodiscard]] int jobs_port() const;
  [[nodiscard]] const Options& options() const;

  struct Impl;

 private:
  explicit DemoServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace gw::demo
