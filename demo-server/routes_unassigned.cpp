// Unassigned papers: scanned pages kept for an assessment until the teacher
// says whose they are, then added to that pupil's paper (on whichever copy of
// the assessment the pupil sits).
#include <algorithm>
#include <tuple>

#include "demo-server/model.h"
#include "demo-server/name_reading.h"
#include "demo-server/submission_records.h"
#include "demo-server/validate.h"
#include "demo-server/world.h"

namespace gw::demo {

void register_unassigned_routes(Routes& r) {
  r.get("/gradewise/unassigned", Access::School, [](Call& call) {
    auto aid = call.query("assessmentId");
    if (!aid) throw bad_request("Say which assessment: send `assessmentId`.", "assessmentId");
    school_record(call, "assessment", *aid, "assessment");
    auto found = call.world.store->where("unassigned", "assessmentId", *aid);
    std::sort(found.begin(), found.end(), [](const json* a, const json* b) {
      return std::tie((*a)["createdAt"].get_ref<const std::string&>(), (*a)["id"].get_ref<const std::string&>()) <
             std::tie((*b)["createdAt"].get_ref<const std::string&>(), (*b)["id"].get_ref<const std::string&>());
    });
    json out = json::array();
    for (json* u : found) out.push_back(unassigned_out(call, *u));
    return out;
  });

  r.post("/gradewise/unassigned", Access::School, [](Call& call) {
    Fields f(call.body);
    auto aid = f.text("assessmentId", 1, 100, "Say which assessment the paper is for.");
    auto text_or_null = [&](const char* name) -> json {
      const json& v = call.body.value(name, json());
      if (v.is_null()) return nullptr;
      if (!v.is_string() || v.get<std::string>().size() > 200) {
        f.error(name, "Must be text of at most 200 characters, or null.");
        return nullptr;
      }
      return v.get<std::string>().empty() ? json() : v;
    };
    json read_name = text_or_null("readName"), read_code = text_or_null("readCode");
    json suggested = text_or_null("suggestedStudentId");
    f.raise();
    json assessment = school_record(call, "assessment", *aid, "assessment");
    if (suggested.is_string()) {
      bool known = false;
      for (json* copy : copies(call, assessment)) known = known || pupil_of(call, *copy, suggested.get<std::string>());
      if (!known) suggested = nullptr;  // a guess the roster no longer has
    }
    json images = take_images(call, call.body.value("images", json()), 1);
    json record = {{"id", Store::new_id("unp")},
                   {"schoolId", call.school_id},
                   {"assessmentId", *aid},
                   {"images", images},
                   {"readName", read_name},
                   {"readCode", read_code},
                   {"suggestedStudentId", suggested},
                   {"createdAt", now_iso()}};
    call.world.store->put("unassigned", record);
    call.status = 201;
    return unassigned_out(call, record);
  });

  r.post(R"(/gradewise/unassigned/([^/]+)/assign)", Access::School, [](Call& call) {
    json kept = school_record(call, "unassigned", call.param(1), "unassigned paper");
    Fields f(call.body);
    auto sid = f.text("studentId", 1, 100, "Choose a student.");
    f.raise();
    bool unmarked_only = call.body.value("unmarkedOnly", json(false)) == json(true);
    json* origin = call.world.store->find("assessment", kept["assessmentId"].get<std::string>());
    if (!origin) throw not_found("assessment");
    // The pupil may sit any copy of the assessment: the pages go to theirs.
    json* copy = nullptr;
    for (json* c : copies(call, *origin)) {
      if (pupil_of(call, *c, *sid)) copy = c;
    }
    if (!copy) throw invalid({{"studentId", "That student isn't on this assessment's roster."}});
    json* existing = existing_paper(call, *copy, *sid);
    json result;
    if (existing) {
      std::string status = (*existing)["status"];
      if (unmarked_only && (status == "graded" || status == "applied" || is_active(status))) {
        throw conflict("already_marked", "That student already has a marked paper.");
      }
      int order = next_order(*existing);
      for (auto image : kept["images"]) {
        image["order"] = order++;
        (*existing)["images"].push_back(image);
      }
      (*existing)["updatedAt"] = now_iso();
      call.world.store->put("submission", *existing);
      result = *existing;
    } else {
      json group_id;
      if ((*copy)["workMode"] == "group") {
        if (json* g = group_of(call, (*copy)["id"], *sid)) group_id = (*g)["id"];
      }
      result = new_paper(call, *copy, *sid, group_id, kept["images"]);
      call.world.store->put("submission", result);
    }
    call.world.store->erase("unassigned", kept["id"].get<std::string>());
    return submission_out(call, result);
  });

  r.post(R"(/gradewise/unassigned/([^/]+)/locate)", Access::School, [](Call& call) {
    json kept = school_record(call, "unassigned", call.param(1), "unassigned paper");
    json* assessment = call.world.store->find("assessment", kept["assessmentId"].get<std::string>());
    if (!assessment) throw not_found("assessment");
    auto found = recognise_stored(call, kept["images"]);
    json read = identify_answer(call, *assessment, found);
    if (read["studentId"].is_null() && kept["readName"].is_string()) {
      if (json* pupil = pupil_named(call, *assessment, kept["readName"].get<std::string>()))
        read["studentId"] = (*pupil)["id"];
    }
    return json{{"studentId", read["studentId"]}};
  });

  r.del(R"(/gradewise/unassigned/([^/]+))", Access::School, [](Call& call) {
    json kept = school_record(call, "unassigned", call.param(1), "unassigned paper");
    delete_image_files(call.world, kept["images"]);
    call.world.store->erase("unassigned", call.param(1));
    call.status = 204;
    return json();
  });
}

}  // namespace gw::demo
