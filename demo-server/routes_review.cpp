// The teacher's review of a marked paper: changed points, feedback and mark
// positions, and applying its total to the gradebook.
#include <algorithm>

#include "demo-server/model.h"
#include "demo-server/submission_records.h"
#include "demo-server/validate.h"
#include "demo-server/world.h"

namespace gw::demo {

namespace {

// Writes a marked paper's total to the gradebook: for a work group, every
// member gets it with their own adjustment.
void write_gradebook(Call& call, json& s, const json& comment) {
  const json& assessment = *call.world.store->find("assessment", s["assessmentId"].get<std::string>());
  double total = s["appliedMarks"].get<double>();
  auto clamp = [&](double v) {
    v = std::max(0.0, round2(v));
    if (assessment["maxScore"].is_number()) v = std::min(v, assessment["maxScore"].get<double>());
    return v;
  };
  auto keep_comment = [&](const std::string& sid) -> json {
    if (!comment.is_null()) return comment;
    json* old = score_record(call.world, s["assessmentId"], sid);
    return old ? (*old)["comment"] : json();
  };
  if (s.value("workGroupId", json()).is_string()) {
    json* g = call.world.store->find("workgroup", s["workGroupId"].get<std::string>());
    if (g) {
      for (const auto& m : (*g)["members"]) {
        double mark = total + (m["adjustment"].is_number() ? m["adjustment"].get<double>() : 0.0);
        write_score(call.world, s["assessmentId"], m["studentId"], clamp(mark), keep_comment(m["studentId"]));
      }
      return;
    }
  }
  write_score(call.world, s["assessmentId"], s["studentId"], clamp(total), keep_comment(s["studentId"]));
}

}  // namespace

void register_review_routes(Routes& r) {
  r.patch(R"(/gradewise/([^/]+))", Access::School, [](Call& call) {
    json s = paper(call, call.param(1));
    std::string status = s["status"];
    if ((status != "graded" && status != "applied") || s["questions"].empty()) {
      throw conflict("not_marked", "Only a marked paper can be changed.");
    }
    const json& patches = call.body.value("questions", json::array());
    if (!patches.is_array()) throw invalid({{"questions", "Send the changes as a list."}});
    bool points_changed = false;
    for (const auto& patch : patches) {
      if (!patch.is_object() || !patch.value("index", json()).is_number_integer() ||
          !patch.value("label", json()).is_string()) {
        throw invalid({{"questions", "Each change names its question by index and label."}});
      }
      int index = patch["index"].get<int>();
      if (index < 0 || index >= static_cast<int>(s["questions"].size()) ||
          s["questions"][static_cast<std::size_t>(index)]["label"] != patch["label"]) {
        throw conflict("question_mismatch", "This paper changed meanwhile. Reload it and try again.");
      }
      json& q = s["questions"][static_cast<std::size_t>(index)];
      if (patch.contains("pointsEarned")) {
        double possible = q["pointsPossible"].get<double>();
        if (!patch["pointsEarned"].is_number() || patch["pointsEarned"].get<double>() < 0 ||
            patch["pointsEarned"].get<double>() > possible) {
          throw invalid({{"pointsEarned", "Points must be from 0 to " + json(possible).dump() + "."}});
        }
        double value = round2(patch["pointsEarned"].get<double>());
        json ai = q["aiPointsEarned"].is_number() ? q["aiPointsEarned"] : q["pointsEarned"];
        q["aiPointsEarned"] = ai.get<double>() == value ? json() : ai;
        points_changed = points_changed || q["pointsEarned"].get<double>() != value;
        q["pointsEarned"] = value;
      }
      if (patch.contains("feedback")) {
        if (!patch["feedback"].is_string() || patch["feedback"].get<std::string>().size() > 8000) {
          throw invalid({{"feedback", "Feedback must be text of at most 8000 characters."}});
        }
        q["feedback"] = patch["feedback"];
      }
      if (patch.contains("marker")) {
        const json& m = patch["marker"];
        if (m.is_null()) {
          q["marker"] = nullptr;
        } else if (!m.is_object() || !m.value("page", json()).is_number_integer() ||
                   !m.value("x", json()).is_number() || !m.value("y", json()).is_number() || m["page"].get<int>() < 1 ||
                   m["page"].get<int>() > static_cast<int>(std::max<std::size_t>(1, s["images"].size()))) {
          throw invalid({{"marker", "A mark needs a page of this paper and x, y from 0 to 1."}});
        } else {
          json marker = {{"page", m["page"]},
                         {"x", std::clamp(m["x"].get<double>(), 0.0, 1.0)},
                         {"y", std::clamp(m["y"].get<double>(), 0.0, 1.0)}};
          if (m.value("scale", json()).is_number()) {
            marker["scale"] = std::clamp(m["scale"].get<double>(), 0.2, 5.0);
          } else if (q["marker"].is_object() && q["marker"].contains("scale")) {
            marker["scale"] = q["marker"]["scale"];
          }
          q["marker"] = marker;
        }
      }
    }
    if (call.body.contains("groupMarkers")) {
      const json& groups = call.body["groupMarkers"];
      if (!groups.is_object()) throw invalid({{"groupMarkers", "Send group totals as an object."}});
      if (!s["layout"].is_object())
        s["layout"] = {
            {"total", nullptr}, {"totalSpot", {{"page", 1}, {"x", 0.86}, {"y", 0.09}}}, {"groups", json::object()}};
      for (const auto& [key, spot] : groups.items()) {
        if (spot.is_null()) {
          s["layout"]["groups"].erase(key);
        } else if (spot.is_object() && spot.value("page", json()).is_number_integer() &&
                   spot.value("x", json()).is_number() && spot.value("y", json()).is_number()) {
          s["layout"]["groups"][key] = {{"page", spot["page"]},
                                        {"x", std::clamp(spot["x"].get<double>(), 0.0, 1.0)},
                                        {"y", std::clamp(spot["y"].get<double>(), 0.0, 1.0)}};
        } else {
          throw invalid({{"groupMarkers", "A group total needs a page and x, y from 0 to 1."}});
        }
      }
    }
    double total = 0;
    for (const auto& q : s["questions"]) total += q["pointsEarned"].get<double>();
    s["totalEarned"] = round2(total);
    if (status == "applied") {
      s["appliedMarks"] = s["totalEarned"];
      write_gradebook(call, s, json());
    }
    s["updatedAt"] = now_iso();
    call.world.store->put("submission", s);
    if (points_changed) mark_insights_stale(call.world, s["assessmentId"]);
    return submission_out(call, s);
  });

  r.post(R"(/gradewise/([^/]+)/positions)", Access::School, [](Call& call) {
    json s = paper(call, call.param(1));
    if (s["questions"].empty()) throw conflict("not_marked", "Only a marked paper has marks to place.");
    const json& page = call.body.value("page", json());
    int pages = static_cast<int>(std::max<std::size_t>(1, s["images"].size()));
    if (!page.is_number_integer() || page.get<int>() < 1 || page.get<int>() > pages) {
      throw invalid({{"page", "Choose a page of this paper."}});
    }
    int n = 0;
    for (auto& q : s["questions"]) {
      if (q["marker"].is_object() && q["marker"]["page"] == page) {
        q["marker"] = {{"page", page}, {"x", 0.84}, {"y", round2(0.18 + 0.12 * (n++ % 6))}};
      }
    }
    s["updatedAt"] = now_iso();
    call.world.store->put("submission", s);
    return submission_out(call, s);
  });

  r.post(R"(/gradewise/([^/]+)/apply)", Access::School, [](Call& call) {
    json s = paper(call, call.param(1));
    std::string status = s["status"];
    if (status != "graded" && status != "applied") throw conflict("not_marked", "Only a marked paper can be applied.");
    json comment;
    if (call.body.contains("comment")) {
      Fields f(call.body);
      auto text = f.text("comment", 0, 2000, "Keep the comment to 2000 characters or fewer.");
      f.raise();
      comment = text->empty() ? json() : json(*text);
    }
    if (!s["totalEarned"].is_number()) throw conflict("not_marked", "Only a marked paper can be applied.");
    s["status"] = "applied";
    s["appliedMarks"] = s["totalEarned"];
    s["updatedAt"] = now_iso();
    write_gradebook(call, s, comment);
    call.world.store->put("submission", s);
    return submission_out(call, s);
  });
}

}  // namespace gw::demo
