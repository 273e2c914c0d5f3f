#include "demo-server/server.h"

#include <sodium.h>
#include <sys/socket.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "base/log.h"
#include "demo-server/auth.h"
#include "demo-server/images.h"
#include "demo-server/marker.h"
#include "demo-server/papers.h"
#include "demo-server/seed.h"
#include "demo-server/world.h"

namespace gw::demo {

namespace {

constexpr char kAllowHeaders[] = "authorization, x-school-id, content-type";
constexpr char kExposeHeaders[] = "set-auth-token, x-request-id";

// The desktop shell's app-protocol origin and the demo's own loopback origins.
bool allowed_origin(const std::string& origin) {
  static const std::regex kAllowed(R"(^(gradewise://[a-z0-9.-]+|https?://(127\.0\.0\.1|localhost|\[::1\])(:\d{1,5})?)$)");
  return std::regex_match(origin, kAllowed);
}

void add_cors(const httplib::Request& req, httplib::Response& res) {
  std::string origin = req.get_header_value("Origin");
  if (origin.empty() || !allowed_origin(origin)) return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Allow-Credentials", "true");
  res.set_header("Access-Control-Expose-Headers", kExposeHeaders);
  res.set_header("Vary", "Origin");
}

// Preflights are answered before routing, for every path.
httplib::Server::HandlerResponse preflight(const httplib::Request& req, httplib::Response& res) {
  request_id(res);
  if (req.method != "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
  std::string origin = req.get_header_value("Origin");
  if (!origin.empty() && allowed_origin(origin)) {
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", kAllowHeaders);
    res.set_header("Access-Control-Max-Age", "600");
  }
  res.status = 204;
  return httplib::Server::HandlerResponse::Handled;
}

void install_common_handlers(httplib::Server& server, std::size_t max_body) {
  server.set_payload_max_length(max_body);
  // The library's default also sets SO_REUSEPORT, which would let a second
  // server share a port that is already in use instead of failing clearly.
  server.set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_pre_routing_handler(preflight);
  server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) { add_cors(req, res); });
  server.set_error_handler([max_body](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty() || res.is_chunked_content_provider_) return;
    ApiError error = res.status == 413
                         ? ApiError(413, "invalid_request", "payload_too_large",
                                    "That upload is too large. Send at most " + std::to_string(max_body >> 20) +
                                        " MB at a time.")
                     : res.status == 404 ? not_found("page")
                     : res.status == 405 ? ApiError(405, "invalid_request", "method_not_allowed",
                                                    "That method isn't allowed here.")
                     : res.status >= 500 ? ApiError(res.status, "internal", "internal_error",
                                                    "Something went wrong on our side. Please try again in a moment.")
                                         : ApiError(res.status, "invalid_request", "bad_request",
                                                    "That request couldn't be read.");
    send_json(res, res.status, error_body(error, request_id(res)));
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    ApiError error(500, "internal", "internal_error", "Something went wrong on our side. Please try again in a moment.");
    send_json(res, 500, error_body(error, request_id(res)));
  });
  // Live streams hold a worker each while they run.
  server.new_task_queue = [] { return new httplib::ThreadPool(48); };
}

std::string content_type_for(const std::filesystem::path& path) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript"}, {".mjs", "text/javascript"},
      {".css", "text/css"}, {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".webp", "image/webp"}, {".pdf", "application/pdf"},
      {".woff", "font/woff"}, {".woff2", "font/woff2"}, {".ttf", "font/ttf"}, {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"}, {".map", "application/json"}, {".wasm", "application/wasm"},
      {".xml", "application/xml"}, {".gz", "application/gzip"}, {".minisig", "text/plain; charset=utf-8"}};
  auto it = kTypes.find(path.extension().string());
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

// A file under `root` named by a URL path, or nothing when the path tries to
// leave the folder or names no regular file.
std::optional<std::filesystem::path> file_under(const std::filesystem::path& root, const std::string& rel) {
  std::filesystem::path joined = root;
  std::stringstream parts(rel);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    if (part == "." || part == ".." || part.find('\\') != std::string::npos || part.front() == '.') return std::nullopt;
    joined /= part;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(joined, ec)) return std::nullopt;
  auto canonical_root = std::filesystem::weakly_canonical(root, ec);
  auto canonical = std::filesystem::weakly_canonical(joined, ec);
  auto [end, _] = std::mismatch(canonical_root.begin(), canonical_root.end(), canonical.begin(), canonical.end());
  if (ec || end != canonical_root.end()) return std::nullopt;
  return canonical;
}

bool send_file(httplib::Response& res, const std::filesystem::path& path, const std::string& cache) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  res.set_header("Cache-Control", cache);
  res.set_content(std::move(bytes), content_type_for(path));
  return true;
}

void send_not_found(httplib::Response& res) { send_json(res, 404, error_body(not_found("page"), request_id(res))); }

void register_static_routes(httplib::Server& server, World& world) {
  server.Get(R"(/files/([A-Za-z0-9_-]{1,64}\.(jpg|png|webp|pdf)))", [&world](const httplib::Request& req, httplib::Response& res) {
    auto path = world.files->path_of(req.matches[1].str());
    if (!path || !send_file(res, *path, "private, max-age=86400")) send_not_found(res);
  });
  server.Get(R"(/demo/gradewise-papers/([a-z0-9-]{1,80})/page_(\d{2})\.jpg)",
             [&world](const httplib::Request& req, httplib::Response& res) {
               auto jpeg = world.papers->page_jpeg(req.matches[1].str(), std::stoi(req.matches[2].str()));
               if (!jpeg) return send_not_found(res);
               res.set_header("Cache-Control", "public, max-age=3600");
               res.set_content(*jpeg, "image/jpeg");
             });
  server.Get(R"(/releases/(.*))", [&world](const httplib::Request& req, httplib::Response& res) {
    if (world.options.release_dir.empty()) return send_not_found(res);
    auto path = file_under(world.options.release_dir, req.matches[1].str());
    if (!path || !send_file(res, *path, "no-cache")) send_not_found(res);
  });
}

// A browser loading one of the client's pages, as opposed to the client
// calling the API: the client's routes share paths with the API
// (/assessments/<id>), and only a page load asks for a document.
bool is_page_load(const httplib::Request& req) {
  if (req.method != "GET") return false;
  const std::string dest = req.get_header_value("Sec-Fetch-Dest");
  if (!dest.empty()) return dest == "document";
  return req.get_header_value("Accept").rfind("text/html", 0) == 0;
}

// The built web client at "/", with its routes falling back to index.html for
// page loads; registered last so that no API path is shadowed. Page loads of
// paths the API also answers get the client before routing; the files the
// server hands out (page images, guides, releases) stay themselves.
void register_client_routes(httplib::Server& server, World& world) {
  if (!world.options.client_dir.empty()) {
    server.set_pre_routing_handler([&world](const httplib::Request& req, httplib::Response& res) {
      if (preflight(req, res) == httplib::Server::HandlerResponse::Handled) return httplib::Server::HandlerResponse::Handled;
      for (const char* own : {"/files/", "/demo/", "/releases/"}) {
        if (req.path.rfind(own, 0) == 0) return httplib::Server::HandlerResponse::Unhandled;
      }
      if (!is_page_load(req) || file_under(world.options.client_dir, req.path.substr(1))) {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      auto index = file_under(world.options.client_dir, "index.html");
      if (!index || !send_file(res, *index, "no-cache")) return httplib::Server::HandlerResponse::Unhandled;
      return httplib::Server::HandlerResponse::Handled;
    });
  }
  server.Get(R"(/(.*))", [&world](const httplib::Request& req, httplib::Response& res) {
    if (world.options.client_dir.empty()) {
      if (req.path == "/") {
        res.set_content("gradewise-demo-server is running. It is a local demo, not the school platform.\n",
                        "text/plain; charset=utf-8");
        return;
      }
      return send_not_found(res);
    }
    std::string rel = req.matches[1].str();
    if (auto path = file_under(world.options.client_dir, rel)) {
      bool hashed = rel.rfind("assets/", 0) == 0;
      send_file(res, *path, hashed ? "public, max-age=31536000, immutable" : "no-cache");
      return;
    }
    send_not_found(res);
  });
}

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

std::optional<std::string> Call::query(const std::string& name) const {
  if (!req.has_param(name.c_str())) return std::nullopt;
  return req.get_param_value(name.c_str());
}

std::string Call::origin() const {
  static const std::regex kLoopbackHost(R"(^(127\.0\.0\.1|localhost|\[::1\]):\d{1,5}$)");
  std::string host = req.get_header_value("Host");
  if (std::regex_match(host, kLoopbackHost)) return "http://" + host;
  return "http://127.0.0.1:" + std::to_string(world.port);
}

std::string request_id(httplib::Response& res) {
  if (res.has_header("x-request-id")) return res.get_header_value("x-request-id");
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  char hex[17];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  std::string id = std::string("req_") + hex;
  res.set_header("x-request-id", id);
  return id;
}

void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

json paged(const Call& call, json items, int default_limit) {
  auto number = [&](const char* name, int fallback, int lo, int hi) {
    auto text = call.query(name);
    if (!text) return fallback;
    try {
      std::size_t used = 0;
      int value = std::stoi(*text, &used);
      if (used != text->size() || value < lo || value > hi) throw std::out_of_range(name);
      return value;
    } catch (const std::exception&) {
      throw bad_request("`" + std::string(name) + "` must be a whole number from " + std::to_string(lo) + " to " +
                            std::to_string(hi) + ".",
                        name);
    }
  };
  int limit = number("limit", default_limit, 1, 100);
  int offset = number("offset", 0, 0, 1000000);
  int total = static_cast<int>(items.size());
  json page = json::array();
  for (int i = offset; i < total && i < offset + limit; ++i) page.push_back(std::move(items[static_cast<std::size_t>(i)]));
  return {{"data", std::move(page)}, {"meta", {{"total", total}, {"offset", offset}, {"hasMore", offset + limit < total}}}};
}

std::string now_iso() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms));
  return out;
}

std::string today_iso() { return now_iso().substr(0, 10); }

std::optional<std::string> user_for_token(Store& store, const std::string& authorization) {
  static constexpr std::string_view kBearer = "Bearer ";
  if (authorization.size() <= kBearer.size() || authorization.compare(0, kBearer.size(), kBearer) != 0) return std::nullopt;
  std::string token = authorization.substr(kBearer.size());
  json* session = store.find("session", token_hash(token));
  if (!session) return std::nullopt;
  if ((*session)["expiresAt"].get<std::int64_t>() < std::chrono::duration_cast<std::chrono::seconds>(
                                                         std::chrono::system_clock::now().time_since_epoch())
                                                         .count()) {
    return std::nullopt;
  }
  return (*session)["userId"].get<std::string>();
}

httplib::Server::Handler Routes::wrap(Access access, Handler handler) {
  // The route table outlives this object: capture the world, not `this`.
  return [&m_world = m_world, access, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(m_world.store->mutex(), std::defer_lock);
    Call call{req, res, m_world, json::object(), {}, {}, {}, request_id(res), &lock};
    try {
      if (!req.body.empty()) {
        call.body = json::parse(req.body, nullptr, false);
        if (call.body.is_discarded()) throw bad_request("The request body isn't valid JSON.");
        if (!call.body.is_object()) throw bad_request("The request body must be a JSON object.");
      }
      lock.lock();
      if (access != Access::Public) {
        auto user = user_for_token(*m_world.store, req.get_header_value("authorization"));
        if (!user) throw unauthorized();
        call.user_id = *user;
      }
      if (access == Access::School) {
        std::string school = req.get_header_value("x-school-id");
        if (school.empty()) throw bad_request("Choose a school first: send its id in `x-school-id`.", "x-school-id");
        json* membership = m_world.store->find("membership", call.user_id + ":" + school);
        if (!membership) throw forbidden("You don't belong to that school.");
        call.school_id = school;
        call.role = (*membership)["role"].get<std::string>();
      }
      json answer = handler(call);
      if (call.status == 204) {
        res.status = 204;
      } else {
        send_json(res, call.status, answer);
      }
    } catch (const ApiError& error) {
      send_json(res, error.status, error_body(error, call.request_id));
    } catch (const json::exception&) {
      ApiError error = bad_request("A field of the request has the wrong type.");
      send_json(res, error.status, error_body(error, call.request_id));
    }
  };
}

void Routes::get(const std::string& p, Access a, Handler h) { m_server.Get(p, wrap(a, std::move(h))); }
void Routes::post(const std::string& p, Access a, Handler h) { m_server.Post(p, wrap(a, std::move(h))); }
void Routes::patch(const std::string& p, Access a, Handler h) { m_server.Patch(p, wrap(a, std::move(h))); }
void Routes::put(const std::string& p, Access a, Handler h) { m_server.Put(p, wrap(a, std::move(h))); }
void Routes::del(const std::string& p, Access a, Handler h) { m_server.Delete(p, wrap(a, std::move(h))); }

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
  register_marking_routes(routes);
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
