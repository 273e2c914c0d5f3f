// Papers (submissions) and their pages: listing, making a pupil's or a work
// group's paper, adding and removing pages, reading and deleting one paper.
#include <algorithm>
#include <set>

#include "demo-server/marker.h"
#include "demo-server/model.h"
#include "demo-server/submission_records.h"
#include "demo-server/validate.h"
#include "demo-server/world.h"

namespace gw::demo {

void register_submission_routes(Routes& r) {
  r.get("/gradewise", Access::School, [](Call& call) {
    std::vector<json*> found;
    if (auto aid = call.query("assessmentId")) {
      school_record(call, "assessment", *aid, "assessment");
      found = call.world.store->where("submission", "assessmentId", *aid);
    } else {
      found = call.world.store->where("submission", "schoolId", call.school_id);
    }
    std::sort(found.begin(), found.end(), [](const json* a, const json* b) {
      return (*a)["updatedAt"].get<std::string>() > (*b)["updatedAt"].get<std::string>();
    });
    std::size_t limit = 100;
    if (auto text = call.query("limit")) {
      try {
        limit = static_cast<std::size_t>(std::clamp(std::stoi(*text), 1, 100));
      } catch (const std::exception&) {
        throw bad_request("`limit` must be a whole number from 1 to 100.", "limit");
      }
    } else if (call.query("assessmentId")) {
      limit = found.size();
    }
    json out = json::array();
    for (std::size_t i = 0; i < found.size() && i < limit; ++i) out.push_back(submission_out(call, *found[i]));
    return out;
  });

  r.post("/gradewise", Access::School, [](Call& call) {
    Fields f(call.body);
    auto aid = f.text("assessmentId", 1, 100, "Say which assessment the paper is for.");
    f.raise();
    json assessment = school_record(call, "assessment", *aid, "assessment");
    std::string student_id;
    json group_id;
    if (call.body.value("workGroupId", json()).is_string()) {
      json* g = call.world.store->find("workgroup", call.body["workGroupId"].get<std::string>());
      if (!g || (*g)["schoolId"] != call.school_id || (*g)["assessmentId"] != assessment["id"]) {
        throw invalid({{"workGroupId", "That group isn't on this assessment."}});
      }
      if ((*g)["members"].empty()) throw invalid({{"workGroupId", "Add a student to the group first."}});
      group_id = (*g)["id"];
      student_id = (*g)["members"][0]["studentId"];
    } else if (call.body.value("studentId", json()).is_string()) {
      student_id = call.body["studentId"];
      if (!pupil_of(call, assessment, student_id)) throw invalid({{"studentId", "That student isn't in this class."}});
      if (assessment["workMode"] == "group") {
        if (json* g = group_of(call, assessment["id"], student_id)) group_id = (*g)["id"];
      }
    } else {
      throw invalid({{"studentId", "Say whose paper this is: send studentId or workGroupId."}});
    }
    json* existing = group_id.is_string() ? nullptr : existing_paper(call, assessment, student_id);
    if (group_id.is_string()) {
      for (json* s : call.world.store->where("submission", "workGroupId", group_id)) existing = s;
    }
    if (existing) throw conflict("paper_exists", "This student already has a paper. Add the pages to it instead.");
    json s = new_paper(call, assessment, student_id, group_id, take_images(call, call.body.value("images", json()), 1));
    json& stored = call.world.store->put("submission", s);
    if (call.body.value("draft", json(true)) == json(false)) call.world.marker->begin(stored);
    call.status = 201;
    return paper_answer(call, *call.world.store->find("submission", s["id"].get<std::string>()));
  });

  r.post(R"(/gradewise/([^/]+)/images)", Access::School, [](Call& call) {
    json& s = paper(call, call.param(1));
    require_not_marking(s);
    if (s["source"] != "images") throw conflict("online_paper", "Pages can't be added to an online submission.");
    json images = take_images(call, call.body.value("images", json()), next_order(s));
    for (auto& image : images) s["images"].push_back(image);
    s["updatedAt"] = now_iso();
    call.world.store->put("submission", s);
    return paper_answer(call, s);
  });

  r.del(R"(/gradewise/([^/]+)/images)", Access::School, [](Call& call) {
    json& s = paper(call, call.param(1));
    require_not_marking(s);
    Fields f(call.body);
    auto ids = f.ids("imageIds", 1, 500, "Choose the pages to remove.");
    f.raise();
    std::set<std::string> gone(ids->begin(), ids->end());
    json kept = json::array(), removed = json::array();
    for (const auto& image : s["images"])
      (gone.count(image["id"].get<std::string>()) ? removed : kept).push_back(image);
    if (removed.size() != gone.size()) throw not_found("page");
    delete_image_files(call.world, removed);
    std::string id = s["id"];
    if (kept.empty()) {
      call.world.store->erase("submission", id);
      return json{{"submission", nullptr}};
    }
    s["images"] = kept;
    s["updatedAt"] = now_iso();
    call.world.store->put("submission", s);
    return paper_answer(call, s);
  });

  r.get(R"(/gradewise/([^/]+))", Access::School,
        [](Call& call) { return submission_out(call, paper(call, call.param(1))); });

  r.del(R"(/gradewise/([^/]+))", Access::School, [](Call& call) {
    json& s = paper(call, call.param(1));
    if (is_active(s["status"].get<std::string>())) call.world.marker->cancel(s);
    json gone = *call.world.store->find("submission", call.param(1));
    delete_image_files(call.world, gone["images"]);
    call.world.store->erase("submission", call.param(1));
    mark_insights_stale(call.world, gone["assessmentId"]);
    call.status = 204;
    return json();
  });
}

}  // namespace gw::demo
