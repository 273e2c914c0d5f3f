// The job service: the live streams of a marking run as server-sent events,
// GET /realtime/v1/streams/<runId>/<stream>, readable only with the run's
// public access token as a bearer token. Each part is one `data:` event with
// its index as the event id, so a reader that reconnects with Last-Event-ID
// continues where it stopped; the stream ends when the run ends.
#include <chrono>

#include <sodium.h>

#include "demo-server/marker.h"
#include "demo-server/world.h"

namespace gw::demo {

namespace {

constexpr auto kKeepAlive = std::chrono::seconds(15);

bool same_token(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

void register_job_service(httplib::Server& server, World& world) {
  server.Get(R"(/realtime/v1/streams/([A-Za-z0-9_]{1,64})/(gradewise-marking|gradewise-reasoning))",
             [&world](const httplib::Request& req, httplib::Response& res) {
               std::string rid = request_id(res);
               std::shared_ptr<RunStreams> run;
               {
                 std::lock_guard lock(world.store->mutex());
                 run = world.marker->run(req.matches[1].str());
               }
               if (!run) return send_json(res, 404, error_body(not_found("marking run"), rid));
               std::string header = req.get_header_value("authorization");
               static constexpr std::string_view kBearer = "Bearer ";
               std::string token = header.rfind(kBearer, 0) == 0 ? header.substr(kBearer.size()) : "";
               if (token.empty() || !same_token(token, run->token)) {
                 ApiError error(401, "authentication_error", "invalid_token",
                                "This stream needs the run's access token.");
                 return send_json(res, 401, error_body(error, rid));
               }
               std::size_t start = 0;
               std::string last = req.get_header_value("Last-Event-ID");
               if (!last.empty()) {
                 try {
                   start = std::stoul(last) + 1;
                 } catch (const std::exception&) {
                   start = 0;
                 }
               }
               auto next = std::make_shared<std::size_t>(start);
               std::string stream = req.matches[2].str();
               res.set_header("Cache-Control", "no-cache");
               res.set_header("X-Accel-Buffering", "no");
               res.set_chunked_content_provider(
                   "text/event-stream", [run, next, stream](std::size_t, httplib::DataSink& sink) {
                     std::unique_lock lock(run->mutex);
                     auto ready = [&] { return run->parts[stream].size() > *next || run->finished; };
                     if (!run->changed.wait_for(lock, kKeepAlive, ready)) {
                       lock.unlock();
                       static constexpr char kComment[] = ": keep-alive\n\n";
                       return sink.write(kComment, sizeof kComment - 1);
                     }
                     std::string out;
                     const auto& parts = run->parts[stream];
                     for (; *next < parts.size(); ++*next) {
                       out += "id: " + std::to_string(*next) + "\ndata: " + parts[*next].dump() + "\n\n";
                     }
                     bool finished = run->finished;
                     lock.unlock();
                     if (!out.empty() && !sink.write(out.data(), out.size())) return false;
                     if (finished) sink.done();
                     return true;
                   });
             });
}

}  // namespace gw::demo
