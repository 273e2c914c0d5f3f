// The marking job of a paper: starting (one paper or a batch), marking again,
// stopping, and the handle with which the client follows the run live on the
// job service.
#include <set>

#include "demo-server/marker.h"
#include "demo-server/model.h"
#include "demo-server/submission_records.h"
#include "demo-server/validate.h"
#include "demo-server/world.h"

namespace gw::demo {

void register_marking_job_routes(Routes& r) {
  r.post("/gradewise/start-batch", Access::School, [](Call& call) {
    Fields f(call.body);
    auto ids = f.ids("ids", 1, 100, "Send 1 to 100 paper ids.");
    f.raise();
    std::vector<json*> papers;
    for (const auto& id : *ids) papers.push_back(&paper(call, id));
    json items = json::array();
    std::set<std::string> seen;
    for (json* s : papers) {
      if (!seen.insert((*s)["id"].get<std::string>()).second) continue;
      if (is_active((*s)["status"].get<std::string>())) continue;
      if ((*s)["images"].empty()) continue;
      call.world.marker->begin(*s);
      items.push_back(submission_out(call, *call.world.store->find("submission", (*s)["id"].get<std::string>())));
    }
    return json{{"items", items}};
  });

  r.get(R"(/gradewise/([^/]+)/realtime)", Access::School, [](Call& call) {
    json& s = paper(call, call.param(1));
    auto handle = call.world.marker->handle(s["id"]);
    return handle ? *handle : json::object();
  });

  r.post(R"(/gradewise/([^/]+)/start)", Access::School, [](Call& call) {
    json& s = paper(call, call.param(1));
    std::string status = s["status"];
    if (status != "draft" && status != "failed" && status != "cancelled") {
      throw conflict("not_startable", "Only a draft, failed or stopped paper can be started.");
    }
    if (s["images"].empty()) throw conflict("no_pages", "Add pages to this paper first.");
    call.world.marker->begin(s);
    return paper_answer(call, *call.world.store->find("submission", call.param(1)));
  });

  r.post(R"(/gradewise/([^/]+)/remark)", Access::School, [](Call& call) {
    json& s = paper(call, call.param(1));
    require_not_marking(s);
    if (s["images"].empty()) throw conflict("no_pages", "Add pages to this paper first.");
    call.world.marker->begin(s);
    return paper_answer(call, *call.world.store->find("submission", call.param(1)));
  });

  r.post(R"(/gradewise/([^/]+)/cancel)", Access::School, [](Call& call) {
    json& s = paper(call, call.param(1));
    if (!is_active(s["status"].get<std::string>())) throw conflict("not_marking", "This paper isn't being marked.");
    call.world.marker->cancel(s);
    return paper_answer(call, *call.world.store->find("submission", call.param(1)));
  });
}

}  // namespace gw::demo
