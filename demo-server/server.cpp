#include "demo-server/server.h"

#include <sodium.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "demo-server/common_handlers.h"
#include "demo-server/images.h"
#include "demo-server/marker.h"
#include "demo-server/papers.h"
#include "demo-server/seed.h"
#include "demo-server/world.h"

namespace gw::demo {

namespace {

bool writable_folder(const std::filesystem::path& dir, std::string& why) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    why = "Couldn't create the data folder " + dir.string() + ": " + ec.message() + ".";
    return false;
  }
  auto probe = dir / ".write-probe";
  std::ofstream out(probe);
  if (!out) {
    why = "The data folder " + dir.string() + " isn't writable.";
    return false;
  }
  out.close();
  std::filesystem::remove(probe, ec);
  return true;
}

}  // namespace

struct DemoServer::Impl {
  World world;
  httplib::Server api;
  httplib::Server jobs;
  std::thread api_thread;
  std::thread jobs_thread;
  bool started = false;
};

DemoServer::DemoServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

DemoServer::~DemoServer() { stop(); }

Result<std::unique_ptr<DemoServer>> DemoServer::create(Options options) {
  if (sodium_init() < 0) return fail("Couldn't start the cryptography library.");
  std::string why;
  if (options.data_dir.empty()) return fail("Give a data folder with --data.");
  if (!writable_folder(options.data_dir, why)) return fail(why);
  if (!writable_folder(options.data_dir / "files", why)) return fail(why);
  auto impl = std::make_unique<Impl>();
  World& world = impl->world;
  world.options = options;
  auto store = Store::open(options.data_dir / "demo.sqlite3");
  if (!store) return fail(store.message());
  world.store = std::move(*store);
  world.papers = std::make_unique<Papers>();
  world.files = std::make_unique<ImageFiles>(options.data_dir / "files");
  {
    std::lock_guard lock(world.store->mutex());
    seed(world);
  }
  world.marker = std::make_unique<Marker>(world);

  install_common_handlers(impl->api, options.max_body_bytes);
  install_common_handlers(impl->jobs, options.max_body_bytes);
  Routes routes(impl->api, world);
  register_auth_routes(impl->api, world);
  register_school_routes(routes);
  register_name_reading_routes(routes);
  // A paper's routes (/gradewise/<id>/...) would also match these two
  // resources' paths, so they come first.
  register_unassigned_routes(routes);
  register_insight_routes(routes);
  register_submission_routes(routes);
  register_marking_job_routes(routes);
  register_review_routes(routes);
  register_static_routes(impl->api, world);
  register_client_routes(impl->api, world);
  register_job_service(impl->jobs, world);
  return std::unique_ptr<DemoServer>(new DemoServer(std::move(impl)));
}

Result<void> DemoServer::start() {
  Impl& s = *m_impl;
  const Options& o = s.world.options;
  auto bind = [&](httplib::Server& server, int port, const char* what) -> Result<int> {
    int bound = port == 0 ? server.bind_to_any_port(o.host) : (server.bind_to_port(o.host, port) ? port : -1);
    if (bound <= 0) {
      return fail(std::string("Couldn't listen on ") + o.host + ":" + std::to_string(port) + " for the " + what +
                  " — is another program using that port?");
    }
    return bound;
  };
  auto api_port = bind(s.api, o.port, "API");
  if (!api_port) return fail(api_port.message());
  auto jobs_port = bind(s.jobs, o.jobs_port, "job service");
  if (!jobs_port) {
    s.api.stop();
    return fail(jobs_port.message());
  }
  s.world.port = *api_port;
  s.world.jobs_port = *jobs_port;
  s.api_thread = std::thread([&s] { s.api.listen_after_bind(); });
  s.jobs_thread = std::thread([&s] { s.jobs.listen_after_bind(); });
  // httplib's stop() does nothing until a server's listening loop runs, so a
  // stop that came first would leave its thread listening for ever.
  for (int i = 0; i < 500 && !(s.api.is_running() && s.jobs.is_running()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  s.world.marker->start();
  if (o.draw_papers_in_background) s.world.papers->warm_up_in_background();
  s.started = true;
  return {};
}

void DemoServer::stop() {
  Impl& s = *m_impl;
  if (!s.started) return;
  s.started = false;
  s.world.marker->stop();
  s.api.stop();
  s.jobs.stop();
  if (s.api_thread.joinable()) s.api_thread.join();
  if (s.jobs_thread.joinable()) s.jobs_thread.join();
  s.world.papers->stop();
}

int DemoServer::port() const { return m_impl->world.port; }
int DemoServer::jobs_port() const { return m_impl->world.jobs_port; }
const Options& DemoServer::options() const { return m_impl->world.options; }

}  // namespace gw::demo
