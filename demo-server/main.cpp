// gradewise-demo-server: the local stand-in school server. See README.md.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "demo-server/server.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

constexpr char kUsage[] =
    "usage: gradewise-demo-server --data DIR [--port N] [--jobs-port M] [--client DIR] [--release DIR]\n"
    "         [--teacher-email E] [--teacher-password P] [--pace-ms MS] [--capacity N] [--max-body-mb N]\n"
    "  --data DIR            data folder (created and seeded when new; kept between runs)\n"
    "  --port N              API port on 127.0.0.1 (default 8787; 0 picks a free port)\n"
    "  --jobs-port M         job-service port on 127.0.0.1 (default 8788; 0 picks a free port)\n"
    "  --client DIR          serve the built web client at /\n"
    "  --release DIR         serve a release folder at /releases/\n"
    "  --teacher-email E     the demo teacher's e-mail (default teacher@lakeside.demo)\n"
    "  --teacher-password P  the demo teacher's password (default mark-my-papers)\n"
    "  --pace-ms MS          time the simulated marker spends on one question (default 700)\n"
    "  --capacity N          papers marked at once; the rest wait (default 4)\n"
    "  --max-body-mb N       largest request body accepted (default 64)\n";

bool read_int(const char* text, int lo, int hi, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!end || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  gw::demo::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (i + 1 >= argc) {
      std::cerr << "gradewise-demo-server: " << arg << " needs a value.\n" << kUsage;
      return 2;
    }
    const char* value = argv[++i];
    int number = 0;
    bool ok = true;
    if (arg == "--data") {
      options.data_dir = value;
    } else if (arg == "--port") {
      ok = read_int(value, 0, 65535, options.port);
    } else if (arg == "--jobs-port") {
      ok = read_int(value, 0, 65535, options.jobs_port);
    } else if (arg == "--client") {
      options.client_dir = value;
    } else if (arg == "--release") {
      options.release_dir = value;
    } else if (arg == "--teacher-email") {
      options.teacher_email = value;
      ok = !options.teacher_email.empty();
    } else if (arg == "--teacher-password") {
      options.teacher_password = value;
      ok = !options.teacher_password.empty();
    } else if (arg == "--pace-ms") {
      ok = read_int(value, 1, 60000, options.pace_ms);
    } else if (arg == "--capacity") {
      ok = read_int(value, 1, 1000, options.capacity);
    } else if (arg == "--max-body-mb") {
      ok = read_int(value, 1, 1024, number);
      options.max_body_bytes = static_cast<std::size_t>(number) << 20;
    } else {
      std::cerr << "gradewise-demo-server: unknown option " << arg << ".\n" << kUsage;
      return 2;
    }
    if (!ok) {
      std::cerr << "gradewise-demo-server: " << arg << " doesn't take \"" << value << "\".\n";
      return 2;
    }
  }
  if (options.data_dir.empty()) {
    std::cerr << "gradewise-demo-server: give a data folder with --data DIR.\n" << kUsage;
    return 2;
  }
  auto server = gw::demo::DemoServer::create(options);
  if (!server) {
    std::cerr << "gradewise-demo-server: " << server.message() << "\n";
    return 1;
  }
  if (auto started = (*server)->start(); !started) {
    std::cerr << "gradewise-demo-server: " << started.message() << "\n";
    return 1;
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::cout << "gradewise-demo-server: a local demo, not the school platform.\n"
            << "gradewise-demo-server: demo teacher " << options.teacher_email << " / " << options.teacher_password
            << "\n"
            << "gradewise-demo-server: listening on http://127.0.0.1:" << (*server)->port()
            << " (jobs on http://127.0.0.1:" << (*server)->jobs_port() << ")" << std::endl;
  while (!g_stop) pause();
  (*server)->stop();
  return 0;
}
