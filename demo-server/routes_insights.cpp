// Class insights for an assessment: statistics worked out from the marked
// papers on every request, and the simulated analysis. An analysis asked for
// while the marker's capacity is taken by papers waits (`waiting`) until a
// read finds room; it is then written (`generating`) and finishes a few marker
// steps later, or fails for an assessment whose marking instructions carry
// kFailAnalysisMark, keeping the analysis it had before.
#include <algorithm>
#include <chrono>
#include <map>
#include <string_view>
#include <vector>

#include "demo-server/model.h"
#include "demo-server/submission_records.h"
#include "demo-server/world.h"

namespace gw::demo {

namespace {

constexpr double kPassPct = 50;
// Lets a demo (and the tests) show an analysis run that fails.
constexpr std::string_view kFailAnalysisMark = "[analysis fails]";
constexpr std::string_view kFailAnalysisError =
    "The AI service couldn't finish the class analysis. Try again in a few minutes.";

json result_kind(double earned, double possible) {
  if (possible <= 0 || earned <= 0) return "missed";
  return earned >= possible ? "correct" : "partial";
}

json insights_of(Call& call, const json& assessment) {
  World& world = call.world;
  std::string aid = assessment["id"];
  auto pupils = roster(world, assessment);
  json students = json::array(), not_marked = json::array();
  std::map<std::string, json> questions;  // key → stats
  std::vector<std::string> order;
  for (json* pupil : pupils) {
    std::string sid = (*pupil)["id"];
    json* s = nullptr;
    if (assessment["workMode"] == "group") {
      if (json* g = group_of(call, aid, sid)) {
        for (json* p : world.store->where("submission", "workGroupId", (*g)["id"])) s = p;
      }
    }
    if (!s) {
      for (json* p : world.store->where("submission", "assessmentId", aid)) {
        if ((*p)["studentId"] == sid && !p->value("workGroupId", json()).is_string()) s = p;
      }
    }
    bool marked = s && ((*s)["status"] == "graded" || (*s)["status"] == "applied") && !(*s)["questions"].empty();
    if (!marked) {
      not_marked.push_back({{"firstName", (*pupil)["firstName"]}, {"lastName", (*pupil)["lastName"]}});
      continue;
    }
    double earned = 0, possible = 0;
    json per = json::array();
    for (const auto& q : (*s)["questions"]) {
      std::string key = q["label"].get<std::string>();
      double e = q["pointsEarned"].get<double>(), p = q["pointsPossible"].get<double>();
      earned += e;
      possible += p;
      per.push_back({{"key", key}, {"earned", e}, {"possible", p}});
      if (!questions.count(key)) {
        order.push_back(key);
        questions[key] = {{"key", key},
                          {"label", q["label"]},
                          {"questionText", q["questionText"]},
                          {"section", q["section"]},
                          {"earnedSum", 0.0},
                          {"possibleSum", 0.0},
                          {"correct", 0},
                          {"partial", 0},
                          {"missed", 0},
                          {"attempts", 0},
                          {"pointsPossible", p}};
      }
      json& st = questions[key];
      st["earnedSum"] = st["earnedSum"].get<double>() + e;
      st["possibleSum"] = st["possibleSum"].get<double>() + p;
      st["attempts"] = st["attempts"].get<int>() + 1;
      std::string kind = result_kind(e, p);
      st[kind] = st[kind].get<int>() + 1;
    }
    if (assessment["maxScore"].is_number()) possible = assessment["maxScore"].get<double>();
    double pct = possible > 0 ? round2(earned / possible * 100) : 0;
    students.push_back({{"studentId", sid},
                        {"submissionId", (*s)["id"]},
                        {"firstName", (*pupil)["firstName"]},
                        {"lastName", (*pupil)["lastName"]},
                        {"earned", round2(earned)},
                        {"possible", possible},
                        {"pct", pct},
                        {"questions", per}});
  }
  std::sort(students.begin(), students.end(),
            [](const json& a, const json& b) { return a["pct"].get<double>() < b["pct"].get<double>(); });
  std::vector<double> pcts;
  for (const auto& st : students) pcts.push_back(st["pct"].get<double>());
  std::sort(pcts.begin(), pcts.end());
  double sum = 0;
  int pass = 0;
  for (double p : pcts) {
    sum += p;
    if (p >= kPassPct) ++pass;
  }
  double median = pcts.empty()      ? 0
                  : pcts.size() % 2 ? pcts[pcts.size() / 2]
                                    : (pcts[pcts.size() / 2 - 1] + pcts[pcts.size() / 2]) / 2;
  json qlist = json::array();
  std::map<std::string, std::pair<json, std::pair<double, double>>> sections;
  std::vector<std::string> section_order;
  for (const auto& key : order) {
    json st = questions[key];
    double avg = st["possibleSum"].get<double>() > 0
                     ? round2(st["earnedSum"].get<double>() / st["possibleSum"].get<double>() * 100)
                     : 0;
    if (st["section"].is_string()) {
      std::string name = st["section"];
      if (!sections.count(name)) {
        section_order.push_back(name);
        sections[name] = {json::array(), {0.0, 0.0}};
      }
      sections[name].first.push_back(key);
      sections[name].second.first += st["earnedSum"].get<double>();
      sections[name].second.second += st["possibleSum"].get<double>();
    }
    st.erase("earnedSum");
    st.erase("possibleSum");
    st["averagePct"] = avg;
    qlist.push_back(st);
  }
  json section_list = json::array();
  for (const auto& name : section_order) {
    auto& [keys, sums] = sections[name];
    section_list.push_back({{"name", name},
                            {"averagePct", sums.second > 0 ? round2(sums.first / sums.second * 100) : 0},
                            {"questionKeys", keys}});
  }
  json stats = {{"markedCount", students.size()},
                {"rosterSize", pupils.size()},
                {"passPct", kPassPct},
                {"passCount", pass},
                {"belowCount", static_cast<int>(students.size()) - pass},
                {"averagePct", pcts.empty() ? 0 : round2(sum / static_cast<double>(pcts.size()))},
                {"medianPct", round2(median)},
                {"highestPct", pcts.empty() ? 0 : pcts.back()},
                {"lowestPct", pcts.empty() ? 0 : pcts.front()},
                {"notMarked", not_marked},
                {"students", students},
                {"questions", qlist},
                {"sections", section_list}};
  json analysis;
  if (json* insight = world.store->find("insight", aid)) {
    analysis = *insight;
    analysis.erase("id");
    analysis.erase("startedAtMs");
  }
  return {{"assessment",
           {{"name", assessment["name"]},
            {"subjectName", assessment["subjectName"]},
            {"maxScore", assessment["maxScore"]}}},
          {"stats", stats},
          {"analysis", analysis}};
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The analysis shares the marker's capacity, and papers come first.
bool marker_full(World& world) {
  return static_cast<int>(world.store->where("submission", "status", "grading").size()) >= world.options.capacity;
}

bool analysis_fails(const json& assessment) {
  const json& notes = assessment.value("markingNotes", json());
  return notes.is_string() && notes.get<std::string>().find(kFailAnalysisMark) != std::string::npos;
}

// Moves the simulated analysis on: a queued one starts once there is room,
// a running one finishes a few marker steps after it started.
void settle_analysis(Call& call, const json& assessment, const json& stats) {
  json* insight = call.world.store->find("insight", assessment["id"].get<std::string>());
  if (!insight) return;
  if ((*insight)["status"] == "waiting" && !marker_full(call.world)) {
    (*insight)["status"] = "generating";
    (*insight)["startedAtMs"] = now_ms();
    call.world.store->put("insight", *insight);
    return;
  }
  if ((*insight)["status"] != "generating") return;
  if (now_ms() - (*insight)["startedAtMs"].get<std::int64_t>() < 4LL * call.world.options.pace_ms) return;
  if (analysis_fails(assessment)) {
    // The previous result and its date stay, as a failed update shows them.
    (*insight)["status"] = "failed";
    (*insight)["error"] = kFailAnalysisError;
    call.world.store->put("insight", *insight);
    return;
  }
  json result = {
      {"questions", json::array()},
      {"themes", json::array()},
      {"strengths", json::array()},
      {"nextSteps",
       {"Re-teach multi-step calculations with worked examples.", "Practise stating units in every answer."}},
      {"students", json::array()}};
  json weak_questions = json::array(), weak_students = json::array();
  for (const auto& q : stats["questions"]) {
    if (q["averagePct"].get<double>() < 60) {
      weak_questions.push_back(q["key"]);
      result["questions"].push_back({{"key", q["key"]},
                                     {"topic", "Question " + q["label"].get<std::string>()},
                                     {"commonMistake", "Working stopped before the final answer."},
                                     {"studentIds", json::array()}});
    } else {
      result["strengths"].push_back({{"title", "Question " + q["label"].get<std::string>()},
                                     {"questionKeys", {q["key"]}},
                                     {"note", "Most of the class answered this well."}});
    }
  }
  for (const auto& st : stats["students"]) {
    double pct = st["pct"].get<double>();
    if (pct >= kPassPct) continue;
    weak_students.push_back(st["studentId"]);
    result["students"].push_back({{"studentId", st["studentId"]},
                                  {"group", pct < 30    ? "urgent"
                                            : pct >= 45 ? "close"
                                                        : "careless"},
                                  {"gaps", "Multi-step calculations"},
                                  {"action", "Go through one worked example together."}});
  }
  for (auto& q : result["questions"]) q["studentIds"] = weak_students;
  if (!weak_questions.empty()) {
    result["themes"].push_back(
        {{"title", "Finishing multi-step answers"},
         {"studentIds", weak_students},
         {"questionKeys", weak_questions},
         {"explanation", "Several answers set up the method correctly but stop before the result."},
         {"example", "v = u + at was written, but no value was worked out."},
         {"recommendation", "Ask pupils to box the final answer with its unit."}});
  }
  (*insight)["status"] = "ready";
  (*insight)["error"] = nullptr;
  (*insight)["generatedAt"] = now_iso();
  (*insight)["stale"] = false;
  (*insight)["result"] = result;
  call.world.store->put("insight", *insight);
}

}  // namespace

void register_insight_routes(Routes& r) {
  r.get(R"(/gradewise/insights/([^/]+))", Access::School, [](Call& call) {
    json& assessment = school_record(call, "assessment", call.param(1), "assessment");
    json out = insights_of(call, assessment);
    settle_analysis(call, assessment, out["stats"]);
    return insights_of(call, assessment);
  });

  r.post(R"(/gradewise/insights/([^/]+))", Access::School, [](Call& call) {
    json& assessment = school_record(call, "assessment", call.param(1), "assessment");
    json out = insights_of(call, assessment);
    if (out["stats"]["markedCount"] == 0)
      throw conflict("nothing_marked", "Mark some papers first, then ask for the analysis.");
    json* old = call.world.store->find("insight", call.param(1));
    json record = old ? *old : json{{"id", call.param(1)}, {"result", nullptr}, {"generatedAt", nullptr}};
    record["status"] = marker_full(call.world) ? "waiting" : "generating";
    record["error"] = nullptr;
    record["stale"] = old ? (*old)["stale"] : json(false);
    record["startedAtMs"] = now_ms();
    call.world.store->put("insight", record);
    return insights_of(call, assessment);
  });
}

}  // namespace gw::demo
