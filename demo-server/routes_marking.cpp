// Marking endpoints: papers (submissions) and their pages, the marking job
// transitions, review changes and the gradebook, name reading, unassigned
// papers and class insights.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <set>

#include "base/text.h"
#include "demo-server/images.h"
#include "demo-server/marker.h"
#include "demo-server/model.h"
#include "demo-server/papers.h"
#include "demo-server/validate.h"
#include "demo-server/world.h"

namespace gw::demo {

namespace {

constexpr double kPassPct = 50;

double round2(double v) { return std::round(v * 100.0) / 100.0; }

json& paper(Call& call, const std::string& id) { return school_record(call, "submission", id, "paper"); }

std::vector<json*> copies(Call& call, const json& assessment) {
  if (!assessment["groupId"].is_string()) return {call.world.store->find("assessment", assessment["id"].get<std::string>())};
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

// The paper a pupil (or their work group) already has on an assessment.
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
  json s = {{"id", Store::new_id("sub")},
            {"schoolId", call.school_id},
            {"assessmentId", assessment["id"]},
            {"studentId", student_id},
            {"status", "draft"},
            {"source", "images"},
            {"images", std::move(images)},
            {"questions", json::array()},
            {"totalEarned", nullptr},
            {"totalPossible", nullptr},
            {"appliedMarks", nullptr},
            {"error", nullptr},
            {"createdAt", now_iso()},
            {"updatedAt", now_iso()}};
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

json answer(Call& call, const json& s) { return json{{"submission", submission_out(call, s)}}; }

// --- name reading ---

json no_student() { return {{"studentId", nullptr}, {"confidence", 0}, {"extractedName", ""}, {"extractedCode", ""}}; }

json* pupil_named(Call& call, const json& assessment, const std::string& name) {
  std::string wanted = gw::text::ascii_lower(name);
  for (json* copy : copies(call, assessment)) {
    for (json* pupil : roster(call.world, *copy)) {
      std::string full = gw::text::ascii_lower((*pupil)["firstName"].get<std::string>() + " " + (*pupil)["lastName"].get<std::string>());
      if (full == wanted) return pupil;
    }
  }
  return nullptr;
}

json identify_answer(Call& call, const json& assessment, const std::optional<Recognised>& found) {
  if (!found || !found->paper || found->page != 1) return no_student();
  const PaperSpec& entry = *found->paper;
  if (!entry.members.empty()) {
    json ids = json::array();
    std::string names;
    for (const auto& member : entry.members) {
      if (json* pupil = pupil_named(call, assessment, member)) ids.push_back((*pupil)["id"]);
      names += (names.empty() ? "" : ", ") + member;
    }
    return {{"studentId", ids.empty() ? json() : ids[0]},
            {"confidence", ids.empty() ? 0.0 : std::round(found->confidence * 100) / 100},
            {"extractedName", names},
            {"extractedCode", ""},
            {"proposedMembers", ids}};
  }
  if (entry.student.empty()) return no_student();
  json* pupil = pupil_named(call, assessment, entry.student);
  return {{"studentId", pupil ? (*pupil)["id"] : json()},
          {"confidence", pupil ? std::round(found->confidence * 100) / 100 : 0.0},
          {"extractedName", entry.student},
          {"extractedCode", ""}};
}

std::optional<Recognised> recognise_upload(Call& call, const json& image, const json& focus) {
  if (!image.is_object()) throw invalid({{"image", "Send the page as `{url}` or `{data, contentType}`."}});
  if (image.contains("url")) {
    if (!image["url"].is_string()) throw invalid({{"image", "A page's `url` must be text."}});
    return call.world.papers->recognise_url(image["url"].get<std::string>());
  }
  if (!image.value("data", json()).is_string()) throw invalid({{"image", "Send the page as `{url}` or `{data, contentType}`."}});
  auto file = parse_data_url(image["data"].get<std::string>());
  if (!file) throw invalid({{"image", "A page's `data` must be a base64 data URL."}});
  auto grey = decode_jpeg_grey(file->bytes);
  if (!grey) return std::nullopt;  // not a picture the reader can use: nobody
  std::optional<Grey> focus_grey;
  if (focus.is_object() && focus.value("data", json()).is_string()) {
    if (auto crop_file = parse_data_url(focus["data"].get<std::string>())) focus_grey = decode_jpeg_grey(crop_file->bytes);
  }
  // Recognition draws pages; it must not hold the store lock meanwhile.
  return call.world.papers->recognise(*grey, focus_grey ? &*focus_grey : nullptr);
}

std::optional<Recognised> recognise_stored(Call& call, const json& images) {
  if (images.empty()) return std::nullopt;
  const json* first = &images[0];
  for (const auto& image : images) {
    if (image["order"].get<int>() < (*first)["order"].get<int>()) first = &image;
  }
  std::string path = (*first)["path"];
  if (auto found = call.world.papers->recognise_url(path)) return found;
  if (path.rfind("/files/", 0) != 0) return std::nullopt;
  auto file = call.world.files->path_of(path.substr(7));
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto grey = decode_jpeg_grey(bytes);
  if (!grey) return std::nullopt;
  return call.world.papers->recognise(*grey, nullptr);
}

// --- insights ---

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
        questions[key] = {{"key", key}, {"label", q["label"]}, {"questionText", q["questionText"]},
                          {"section", q["section"]}, {"earnedSum", 0.0}, {"possibleSum", 0.0}, {"correct", 0},
                          {"partial", 0}, {"missed", 0}, {"attempts", 0}, {"pointsPossible", p}};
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
    students.push_back({{"studentId", sid}, {"submissionId", (*s)["id"]}, {"firstName", (*pupil)["firstName"]},
                        {"lastName", (*pupil)["lastName"]}, {"earned", round2(earned)}, {"possible", possible},
                        {"pct", pct}, {"questions", per}});
  }
  std::sort(students.begin(), students.end(), [](const json& a, const json& b) { return a["pct"].get<double>() < b["pct"].get<double>(); });
  std::vector<double> pcts;
  for (const auto& st : students) pcts.push_back(st["pct"].get<double>());
  std::sort(pcts.begin(), pcts.end());
  double sum = 0;
  int pass = 0;
  for (double p : pcts) {
    sum += p;
    if (p >= kPassPct) ++pass;
  }
  double median = pcts.empty() ? 0 : pcts.size() % 2 ? pcts[pcts.size() / 2] : (pcts[pcts.size() / 2 - 1] + pcts[pcts.size() / 2]) / 2;
  json qlist = json::array();
  std::map<std::string, std::pair<json, std::pair<double, double>>> sections;
  std::vector<std::string> section_order;
  for (const auto& key : order) {
    json st = questions[key];
    double avg = st["possibleSum"].get<double>() > 0 ? round2(st["earnedSum"].get<double>() / st["possibleSum"].get<double>() * 100) : 0;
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
    section_list.push_back({{"name", name}, {"averagePct", sums.second > 0 ? round2(sums.first / sums.second * 100) : 0}, {"questionKeys", keys}});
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
  return {{"assessment", {{"name", assessment["name"]}, {"subjectName", assessment["subjectName"]}, {"maxScore", assessment["maxScore"]}}},
          {"stats", stats},
          {"analysis", analysis}};
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The simulated analysis finishes a few marker steps after it was asked for.
void settle_analysis(Call& call, const json& assessment, const json& stats) {
  json* insight = call.world.store->find("insight", assessment["id"].get<std::string>());
  if (!insight || (*insight)["status"] != "generating") return;
  if (now_ms() - (*insight)["startedAtMs"].get<std::int64_t>() < 4LL * call.world.options.pace_ms) return;
  json result = {{"questions", json::array()}, {"themes", json::array()}, {"strengths", json::array()},
                 {"nextSteps", {"Re-teach multi-step calculations with worked examples.", "Practise stating units in every answer."}},
                 {"students", json::array()}};
  json weak_questions = json::array(), weak_students = json::array();
  for (const auto& q : stats["questions"]) {
    if (q["averagePct"].get<double>() < 60) {
      weak_questions.push_back(q["key"]);
      result["questions"].push_back({{"key", q["key"]}, {"topic", "Question " + q["label"].get<std::string>()},
                                     {"commonMistake", "Working stopped before the final answer."}, {"studentIds", json::array()}});
    } else {
      result["strengths"].push_back({{"title", "Question " + q["label"].get<std::string>()}, {"questionKeys", {q["key"]}},
                                     {"note", "Most of the class answered this well."}});
    }
  }
  for (const auto& st : stats["students"]) {
    double pct = st["pct"].get<double>();
    if (pct >= kPassPct) continue;
    weak_students.push_back(st["studentId"]);
    result["students"].push_back({{"studentId", st["studentId"]}, {"group", pct < 30 ? "urgent" : pct >= 45 ? "close" : "careless"},
                                  {"gaps", "Multi-step calculations"}, {"action", "Go through one worked example together."}});
  }
  for (auto& q : result["questions"]) q["studentIds"] = weak_students;
  if (!weak_questions.empty()) {
    result["themes"].push_back({{"title", "Finishing multi-step answers"}, {"studentIds", weak_students},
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

void register_marking_routes(Routes& r) {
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

  r.post("/gradewise/identify", Access::School, [](Call& call) {
    Fields f(call.body);
    auto aid = f.text("assessmentId", 1, 100, "Say which assessment the page is for.");
    if (!call.body.contains("image")) f.error("image", "Send the page to read.");
    f.raise();
    json assessment = school_record(call, "assessment", *aid, "assessment");
    json image = call.body["image"], focus = call.body.value("focus", json());
    // Reading a page is slow; other requests go on meanwhile.
    struct Relock {
      std::unique_lock<std::mutex>& lock;
      ~Relock() {
        if (!lock.owns_lock()) lock.lock();
      }
    } relock{*call.lock};
    call.lock->unlock();
    std::optional<Recognised> found = recognise_upload(call, image, focus);
    call.lock->lock();
    return identify_answer(call, assessment, found);
  });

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

  // --- unassigned papers ---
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
    json record = {{"id", Store::new_id("unp")}, {"schoolId", call.school_id}, {"assessmentId", *aid},
                   {"images", images}, {"readName", read_name}, {"readCode", read_code},
                   {"suggestedStudentId", suggested}, {"createdAt", now_iso()}};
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
      if (json* pupil = pupil_named(call, *assessment, kept["readName"].get<std::string>())) read["studentId"] = (*pupil)["id"];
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

  // --- insights ---
  r.get(R"(/gradewise/insights/([^/]+))", Access::School, [](Call& call) {
    json& assessment = school_record(call, "assessment", call.param(1), "assessment");
    json out = insights_of(call, assessment);
    settle_analysis(call, assessment, out["stats"]);
    return insights_of(call, assessment);
  });

  r.post(R"(/gradewise/insights/([^/]+))", Access::School, [](Call& call) {
    json& assessment = school_record(call, "assessment", call.param(1), "assessment");
    json out = insights_of(call, assessment);
    if (out["stats"]["markedCount"] == 0) throw conflict("nothing_marked", "Mark some papers first, then ask for the analysis.");
    json* old = call.world.store->find("insight", call.param(1));
    json record = old ? *old : json{{"id", call.param(1)}, {"result", nullptr}, {"generatedAt", nullptr}};
    record["status"] = "generating";
    record["error"] = nullptr;
    record["stale"] = old ? (*old)["stale"] : json(false);
    record["startedAtMs"] = now_ms();
    call.world.store->put("insight", record);
    return insights_of(call, assessment);
  });

  // --- one paper ---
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
    return answer(call, *call.world.store->find("submission", s["id"].get<std::string>()));
  });

  r.post(R"(/gradewise/([^/]+)/images)", Access::School, [](Call& call) {
    json& s = paper(call, call.param(1));
    require_not_marking(s);
    if (s["source"] != "images") throw conflict("online_paper", "Pages can't be added to an online submission.");
    json images = take_images(call, call.body.value("images", json()), next_order(s));
    for (auto& image : images) s["images"].push_back(image);
    s["updatedAt"] = now_iso();
    call.world.store->put("submission", s);
    return answer(call, s);
  });

  r.del(R"(/gradewise/([^/]+)/images)", Access::School, [](Call& call) {
    json& s = paper(call, call.param(1));
    require_not_marking(s);
    Fields f(call.body);
    auto ids = f.ids("imageIds", 1, 500, "Choose the pages to remove.");
    f.raise();
    std::set<std::string> gone(ids->begin(), ids->end());
    json kept = json::array(), removed = json::array();
    for (const auto& image : s["images"]) (gone.count(image["id"].get<std::string>()) ? removed : kept).push_back(image);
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
    return answer(call, s);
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
    return answer(call, *call.world.store->find("submission", call.param(1)));
  });

  r.post(R"(/gradewise/([^/]+)/remark)", Access::School, [](Call& call) {
    json& s = paper(call, call.param(1));
    require_not_marking(s);
    if (s["images"].empty()) throw conflict("no_pages", "Add pages to this paper first.");
    call.world.marker->begin(s);
    return answer(call, *call.world.store->find("submission", call.param(1)));
  });

  r.post(R"(/gradewise/([^/]+)/cancel)", Access::School, [](Call& call) {
    json& s = paper(call, call.param(1));
    if (!is_active(s["status"].get<std::string>())) throw conflict("not_marking", "This paper isn't being marked.");
    call.world.marker->cancel(s);
    return answer(call, *call.world.store->find("submission", call.param(1)));
  });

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
      if (!patch.is_object() || !patch.value("index", json()).is_number_integer() || !patch.value("label", json()).is_string()) {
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
        } else if (!m.is_object() || !m.value("page", json()).is_number_integer() || !m.value("x", json()).is_number() ||
                   !m.value("y", json()).is_number() || m["page"].get<int>() < 1 ||
                   m["page"].get<int>() > static_cast<int>(std::max<std::size_t>(1, s["images"].size()))) {
          throw invalid({{"marker", "A mark needs a page of this paper and x, y from 0 to 1."}});
        } else {
          json marker = {{"page", m["page"]}, {"x", std::clamp(m["x"].get<double>(), 0.0, 1.0)}, {"y", std::clamp(m["y"].get<double>(), 0.0, 1.0)}};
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
      if (!s["layout"].is_object()) s["layout"] = {{"total", nullptr}, {"totalSpot", {{"page", 1}, {"x", 0.86}, {"y", 0.09}}}, {"groups", json::object()}};
      for (const auto& [key, spot] : groups.items()) {
        if (spot.is_null()) {
          s["layout"]["groups"].erase(key);
        } else if (spot.is_object() && spot.value("page", json()).is_number_integer() && spot.value("x", json()).is_number() && spot.value("y", json()).is_number()) {
          s["layout"]["groups"][key] = {{"page", spot["page"]}, {"x", std::clamp(spot["x"].get<double>(), 0.0, 1.0)}, {"y", std::clamp(spot["y"].get<double>(), 0.0, 1.0)}};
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

  r.get(R"(/gradewise/([^/]+))", Access::School, [](Call& call) { return submission_out(call, paper(call, call.param(1))); });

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
