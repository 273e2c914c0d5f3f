#include "demo-server/world.h"

#include <sodium.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <regex>

#include "demo-server/auth.h"

namespace gw::demo {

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
  for (int i = offset; i < total && i < offset + limit; ++i)
    page.push_back(std::move(items[static_cast<std::size_t>(i)]));
  return {{"data", std::move(page)},
          {"meta", {{"total", total}, {"offset", offset}, {"hasMore", offset + limit < total}}}};
}

namespace {

// Milliseconds rather than the clock's own nanoseconds, which cannot reach
// far-off years.
std::string iso_instant(std::int64_t ms_since_epoch) {
  auto t = static_cast<std::time_t>(ms_since_epoch / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char out[48];
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms_since_epoch % 1000));
  return out;
}

}  // namespace

std::string now_iso() {
  return iso_instant(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

std::string now_iso_after(const std::string& before) {
  std::string now = now_iso();
  std::tm tm{};
  int ms = 0;
  if (before < now || std::sscanf(before.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &ms) != 7) {
    return now;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return iso_instant(static_cast<std::int64_t>(timegm(&tm)) * 1000 + ms + 1);
}

std::string today_iso() { return now_iso().substr(0, 10); }

std::optional<std::string> user_for_token(Store& store, const std::string& authorization) {
  static constexpr std::string_view kBearer = "Bearer ";
  if (authorization.size() <= kBearer.size() || authorization.compare(0, kBearer.size(), kBearer) != 0)
    return std::nullopt;
  std::string token = authorization.substr(kBearer.size());
  json* session = store.find("session", token_hash(token));
  if (!session) return std::nullopt;
  if ((*session)["expiresAt"].get<std::int64_t>() <
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()) {
    return std::nullopt;
  }
  return (*session)["userId"].get<std::string>();
}

httplib::Server::Handler Routes::wrap(Access access, Handler handler) {
  // The route table outlives this object: capture the world, not `this`.
  return
      [&m_world = m_world, access, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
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
            if (school.empty())
              throw bad_request("Choose a school first: send its id in `x-school-id`.", "x-school-id");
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

}  // namespace gw::demo
