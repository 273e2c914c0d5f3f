// What every route of the demo server shares: the options, the data store,
// the sample papers, the stored page images and the marker, plus the route
// wrapper that checks the bearer token and the active school before a
// handler runs and turns every failure into its wire form.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "demo-server/api_error.h"
#include "demo-server/server.h"
#include "demo-server/store.h"

namespace gw::demo {

using json = nlohmann::json;

class Papers;
class ImageFiles;
class Marker;

struct World {
  Options options;
  std::unique_ptr<Store> store;
  std::unique_ptr<Papers> papers;
  std::unique_ptr<ImageFiles> files;
  std::unique_ptr<Marker> marker;
  int port = 0;
  int jobs_port = 0;
};

// One request as a handler sees it.
struct Call {
  const httplib::Request& req;
  httplib::Response& res;
  World& world;
  json body;              // parsed JSON body; an empty object when none came
  std::string user_id;    // set for signed-in routes
  std::string school_id;  // set for school routes (checked membership)
  std::string role;       // the user's role in that school
  std::string request_id;
  std::unique_lock<std::mutex>* lock = nullptr;  // the store lock this call holds
  int status = 200;

  [[nodiscard]] std::string param(std::size_t i) const { return req.matches[static_cast<int>(i)].str(); }
  [[nodiscard]] std::optional<std::string> query(const std::string& name) const;
  // http://host:port of this server as the caller reached it (loopback only).
  [[nodiscard]] std::string origin() const;
};

enum class Access {
  Public,  // anyone
  Signed,  // a valid bearer token
  School,  // a valid token and an `x-school-id` the user belongs to
};

using Handler = std::function<json(Call&)>;

class Routes {
 public:
  Routes(httplib::Server& server, World& world) : m_server(server), m_world(world) {}
  void get(const std::string& pattern, Access access, Handler handler);
  void post(const std::string& pattern, Access access, Handler handler);
  void patch(const std::string& pattern, Access access, Handler handler);
  void put(const std::string& pattern, Access access, Handler handler);
  void del(const std::string& pattern, Access access, Handler handler);

 private:
  httplib::Server::Handler wrap(Access access, Handler handler);
  httplib::Server& m_server;
  World& m_world;
};

// The request id of this answer, made on first use.
std::string request_id(httplib::Response& res);
void send_json(httplib::Response& res, int status, const json& body);

// The user a bearer token belongs to, or nothing. Caller holds the store lock.
std::optional<std::string> user_for_token(Store& store, const std::string& authorization);

// Paged answer `{data, meta: {total, offset, hasMore}}` from a full list.
json paged(const Call& call, json items, int default_limit = 30);

// Current time as an ISO 8601 instant and today's date.
std::string now_iso();
// The current time, or a millisecond after `before` (an instant in the same
// form) when the clock has not passed it yet: for change times that must move.
std::string now_iso_after(const std::string& before);
std::string today_iso();

// Each resource adds its routes. The first pattern that matches a request
// wins, so the order of registration is set in one place (server.cpp).
void register_auth_routes(httplib::Server& server, World& world);
void register_school_routes(Routes& routes);
void register_name_reading_routes(Routes& routes);
void register_unassigned_routes(Routes& routes);
void register_insight_routes(Routes& routes);
void register_submission_routes(Routes& routes);
void register_marking_job_routes(Routes& routes);
void register_review_routes(Routes& routes);
void register_static_routes(httplib::Server& server, World& world);
// The built web client; registered last, its catch-all shadows nothing.
void register_client_routes(httplib::Server& server, World& world);
void register_job_service(httplib::Server& server, World& world);

}  // namespace gw::demo
