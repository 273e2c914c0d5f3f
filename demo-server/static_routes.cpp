// Files the API port hands out besides the data API: stored page images,
// the sample papers' pages, the release folder, and the built web client.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "demo-server/common_handlers.h"
#include "demo-server/images.h"
#include "demo-server/papers.h"
#include "demo-server/world.h"

namespace gw::demo {

namespace {

std::string content_type_for(const std::filesystem::path& path) {
  static const std::map<std::string, std::string> kTypes = {{".html", "text/html; charset=utf-8"},
                                                            {".js", "text/javascript"},
                                                            {".mjs", "text/javascript"},
                                                            {".css", "text/css"},
                                                            {".json", "application/json"},
                                                            {".svg", "image/svg+xml"},
                                                            {".png", "image/png"},
                                                            {".jpg", "image/jpeg"},
                                                            {".jpeg", "image/jpeg"},
                                                            {".webp", "image/webp"},
                                                            {".pdf", "application/pdf"},
                                                            {".woff", "font/woff"},
                                                            {".woff2", "font/woff2"},
                                                            {".ttf", "font/ttf"},
                                                            {".ico", "image/x-icon"},
                                                            {".txt", "text/plain; charset=utf-8"},
                                                            {".map", "application/json"},
                                                            {".wasm", "application/wasm"},
                                                            {".xml", "application/xml"},
                                                            {".gz", "application/gzip"},
                                                            {".minisig", "text/plain; charset=utf-8"}};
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

// A browser loading one of the client's pages, as opposed to the client
// calling the API: the client's routes share paths with the API
// (/assessments/<id>), and only a page load asks for a document.
bool is_page_load(const httplib::Request& req) {
  if (req.method != "GET") return false;
  const std::string dest = req.get_header_value("Sec-Fetch-Dest");
  if (!dest.empty()) return dest == "document";
  return req.get_header_value("Accept").rfind("text/html", 0) == 0;
}

}  // namespace

void register_static_routes(httplib::Server& server, World& world) {
  server.Get(R"(/files/([A-Za-z0-9_-]{1,64}\.(jpg|png|webp|pdf)))",
             [&world](const httplib::Request& req, httplib::Response& res) {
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
    if (path && send_file(res, *path, "no-cache")) return;
    // The installer update feed speaks "no update" with 204, not with a missing file.
    if (req.matches[1].str() == "gradewise/latest.json") {
      res.status = 204;
      return;
    }
    send_not_found(res);
  });
}

// The built web client at "/", with its routes falling back to index.html for
// page loads; registered last so that no API path is shadowed. Page loads of
// paths the API also answers get the client before routing; the files the
// server hands out (page images, guides, releases) stay themselves.
void register_client_routes(httplib::Server& server, World& world) {
  if (!world.options.client_dir.empty()) {
    server.set_pre_routing_handler([&world](const httplib::Request& req, httplib::Response& res) {
      if (preflight(req, res) == httplib::Server::HandlerResponse::Handled)
        return httplib::Server::HandlerResponse::Handled;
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

}  // namespace gw::demo
