#include "demo-server/submission_records.h"

#include <algorithm>
#include <cmath>

#include "demo-server/model.h"
#include "demo-server/world.h"

namespace gw::demo {

double round2(double v) { return std::round(v * 100.0) / 100.0; }

json& paper(Call& call, const std::string& id) { return school_record(call, "submission", id, "paper"); }

json paper_answer(Call& call, const json& s) { return json{{"submission", submission_out(call, s)}}; }

std::vector<json*> copies(Call& call, const json& assessment) {
  if (!assessment["groupId"].is_string())
    return {call.world.store->find("assessment", assessment["id"].get<std::string>())};
  std::vector<json*> out;
  for (json* a : call.world.store->where("assessment", "groupId", assessment["groupId"])) {
    if ((*a)["schoolId"] == call.school_id) out.push_back(a);
  }
  return out;
}

json* group_of(Call& call, const std::string& assessment_id, const std::string& student_id) {
  for (json* g : call.world.store->where("workgroup", "assessmentId", assessment_id)) {
    for (const auto& m : (*g)["members"]) {
      if (m["studentId"] == student_id) return g;
    }
  }
  return nullptr;
}

json* existing_paper(Call& call, const json& assessment, const std::string& student_id) {
  std::string aid = assessment["id"];
  if (assessment["workMode"] == "group") {
    if (json* g = group_of(call, aid, student_id)) {
      for (json* s : call.world.store->where("submission", "workGroupId", (*g)["id"])) {
        if ((*s)["assessmentId"] == aid) return s;
      }
      return nullptr;
    }
  }
  for (json* s : call.world.store->where("submission", "assessmentId", aid)) {
    if ((*s)["studentId"] == student_id && !s->value("workGroupId", json()).is_string() && (*s)["source"] == "images") {
      return s;
    }
  }
  return nullptr;
}

json* pupil_of(Call& call, const json& assessment, const std::string& student_id) {
  json* pupil = call.world.store->find("student", student_id);
  if (!pupil || (*pupil)["schoolId"] != call.school_id || (*pupil)["classId"] != assessment["classId"]) return nullptr;
  return pupil;
}

json new_paper(Call& call, const json& assessment, const std::string& student_id, const json& group_id, json images) {
  json s = {{"id", Store::new_id("sub")},  {"schoolId", call.school_id}, {"assessmentId", assessment["id"]},
            {"studentId", student_id},     {"status", "draft"},          {"source", "images"},
            {"images", std::move(images)}, {"questions", json::array()}, {"totalEarned", nullptr},
            {"totalPossible", nullptr},    {"appliedMarks", nullptr},    {"error", nullptr},
            {"createdAt", now_iso()},      {"updatedAt", now_iso()}};
  if (group_id.is_string()) s["workGroupId"] = group_id;
  return s;
}

int next_order(const json& s) {
  int order = 0;
  for (const auto& image : s["images"]) order = std::max(order, image["order"].get<int>());
  return order + 1;
}

void require_not_marking(const json& s) {
  if (is_active(s["status"].get<std::string>())) {
    throw conflict("paper_marking", "This paper is being marked. Stop the marking first.");
  }
}

}  // namespace gw::demo
