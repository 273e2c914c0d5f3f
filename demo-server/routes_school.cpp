// School data: the user's schools and subjects, years, terms, programmes,
// classes, assessments with their copies, gradebook scores, progress and work
// groups. Every handler runs for a checked school and only ever finds records
// of that school.
#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "base/text.h"
#include "demo-server/guide_template.h"
#include "demo-server/images.h"
#include "demo-server/model.h"
#include "demo-server/submission_records.h"
#include "demo-server/validate.h"
#include "demo-server/world.h"

namespace gw::demo {

namespace {

std::vector<std::string> split_ids(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

json strip_school(const json& record) {
  json out = record;
  out.erase("schoolId");
  return out;
}

json list_of(Call& call, const std::string& kind) {
  json items = json::array();
  for (json* r : call.world.store->where(kind, "schoolId", call.school_id)) items.push_back(strip_school(*r));
  return items;
}

// --- assessments ---------------------------------------------------------

struct Placement {
  json* cls;
  json* program;
  json* subject;
};

Placement place(Call& call, Fields& f, const std::string& class_id, const std::string& subject_id) {
  json* cls = call.world.store->find("class", class_id);
  if (!cls || (*cls)["schoolId"] != call.school_id) {
    f.error("classId", "Pick a class of this school.");
    return {nullptr, nullptr, nullptr};
  }
  json* program = call.world.store->find("program", (*cls)["programId"].get<std::string>());
  if (!program || (*program)["blueprint"]["gradingScheme"]["type"] != "marks") {
    f.error("classId", "That class's programme isn't marked with points.");
    return {cls, program, nullptr};
  }
  for (auto& subject : (*program)["blueprint"]["subjects"]) {
    if (subject["id"] == subject_id) return {cls, program, &subject};
  }
  f.error("subjectId", "That subject isn't taught in this class.");
  return {cls, program, nullptr};
}

// Templates already made from a guide's bytes during one request: the copies
// of an assessment created for several classes each keep the same guide.
class GuideTemplates {
 public:
  const std::optional<GuideTemplate>& get(const DataUrl& guide, int page_count) {
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(guide.bytes.data()),
                       guide.bytes.size(), nullptr, 0);
    std::string key = guide.content_type + ":" + std::to_string(page_count) + ":" +
                      std::string(reinterpret_cast<const char*>(digest), sizeof digest);
    auto found = m_made.find(key);
    if (found == m_made.end()) {
      found = m_made.emplace(key, template_from_guide(guide.bytes, guide.content_type, page_count)).first;
    }
    return found->second;
  }

 private:
  std::map<std::string, std::optional<GuideTemplate>> m_made;
};

// The stored guide's bytes; nothing when its file is gone.
std::optional<DataUrl> stored_guide(World& world, const json& guide) {
  static constexpr std::string_view kPrefix = "/files/";
  const std::string path = guide.value("path", "");
  if (path.rfind(kPrefix, 0) != 0) return std::nullopt;
  auto file = world.files->path_of(path.substr(kPrefix.size()));
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return std::nullopt;
  return DataUrl{guide.value("contentType", ""), std::string(std::istreambuf_iterator<char>(in), {})};
}

// A change time later than the expected paper's last one: the client
// rebuilds its template only when `updatedAt` moves.
std::string next_update_time(const json& old_paper) {
  return now_iso_after(old_paper.is_object() ? old_paper.value("updatedAt", "") : "");
}

double rounded(double fraction) { return std::round(fraction * 10000) / 10000; }

// Makes the expected paper's template from the marking guide once the guide
// or the number of pages has changed. A guide whose pages match is the paper
// itself; otherwise the pages carry no fingerprints, except that the drawn
// template of a sample paper stays while its page count does.
// `madeFrom` (the guide's path) marks a template made from a guide; it never
// leaves the server.
void refresh_paper_template(World& world, json& target, const DataUrl* fresh_guide, GuideTemplates& templates) {
  json& paper = target["expectedPaper"];
  if (!paper.is_object()) return;
  const int count = paper["pageCount"].get<int>();
  const json& guide = target.value("markingGuide", json());
  std::optional<DataUrl> stored;
  const DataUrl* bytes = fresh_guide;
  if (!bytes && guide.is_object()) {
    stored = stored_guide(world, guide);
    if (stored) bytes = &*stored;
  }
  const std::optional<GuideTemplate>* made = bytes ? &templates.get(*bytes, count) : nullptr;
  if (made && *made) {
    json pages = json::array();
    for (const auto& print : (*made)->fingerprints) pages.push_back({{"fingerprint", print}});
    const Region& r = (*made)->identity_region;
    paper = {{"pageCount", count},
             {"updatedAt", next_update_time(paper)},
             {"pages", pages},
             {"identityRegion",
              {{"x", rounded(r.x)}, {"y", rounded(r.y)}, {"width", rounded(r.width)}, {"height", rounded(r.height)}}},
             {"madeFrom", guide["path"]}};
  } else if (paper.contains("madeFrom")) {
    json pages = json::array();
    for (int i = 0; i < count; ++i) pages.push_back({{"fingerprint", nullptr}});
    paper = {{"pageCount", count}, {"updatedAt", next_update_time(paper)}, {"pages", pages}};
  }
}

// Reads the fields an assessment shares between create and update; only the
// fields present in the body are read.
void read_common(Call& call, Fields& f, const json& body, json& target, const json* program,
                 GuideTemplates& templates) {
  bool template_inputs_changed = false;
  std::optional<DataUrl> fresh_guide;
  if (body.contains("name")) {
    if (auto v = f.text("name", 1, 160, "Enter a name of 1 to 160 characters.")) target["name"] = *v;
  }
  if (body.contains("maxScore")) {
    if (auto v = f.number("maxScore", 1, 1000, "Use 1 to 1000.")) target["maxScore"] = *v;
  }
  if (body.contains("workMode")) {
    if (auto v = f.one_of("workMode", {"individual", "group"}, "Choose individual or group work."))
      target["workMode"] = *v;
  }
  if (body.contains("termId")) {
    json* term =
        body["termId"].is_string() ? call.world.store->find("term", body["termId"].get<std::string>()) : nullptr;
    if (!term || (*term)["schoolId"] != call.school_id) {
      f.error("termId", "Pick a term.");
    } else {
      target["termId"] = (*term)["id"];
    }
  }
  if (body.contains("categoryKey")) {
    if (body["categoryKey"].is_null()) {
      target["categoryKey"] = nullptr;
      target["categoryName"] = nullptr;
    } else {
      bool found = false;
      if (program && body["categoryKey"].is_string()) {
        for (const auto& c : (*program)["blueprint"]["gradingScheme"]["categories"]) {
          if (c["key"] == body["categoryKey"]) {
            target["categoryKey"] = c["key"];
            target["categoryName"] = c["name"];
            found = true;
          }
        }
      }
      if (!found) f.error("categoryKey", "Pick one of the programme's categories.");
    }
  }
  if (body.contains("administeredOn")) {
    if (body["administeredOn"].is_null()) {
      target["administeredOn"] = nullptr;
    } else if (auto v = f.date("administeredOn")) {
      target["administeredOn"] = *v;
    }
  }
  if (body.contains("markingNotes")) {
    if (body["markingNotes"].is_null()) {
      target["markingNotes"] = nullptr;
    } else if (auto v = f.text("markingNotes", 0, 4000, "Keep the instructions to 4000 characters or fewer.")) {
      target["markingNotes"] = v->empty() ? json() : json(*v);
    }
  }
  if (body.contains("expectedPaper")) {
    const json& paper = body["expectedPaper"];
    if (paper.is_null()) {
      target["expectedPaper"] = nullptr;
    } else if (!paper.is_object() || !paper.value("pageCount", json()).is_number_integer() ||
               paper["pageCount"].get<int>() < 1 || paper["pageCount"].get<int>() > 40) {
      f.error("expectedPaper", "Pages per student must be 1 to 40.");
    } else {
      int count = paper["pageCount"].get<int>();
      const json& old = target.value("expectedPaper", json());
      if (!old.is_object() || old["pageCount"] != count) {
        // Until a guide shows the paper, its pages carry no fingerprints.
        json pages = json::array();
        for (int i = 0; i < count; ++i) pages.push_back({{"fingerprint", nullptr}});
        target["expectedPaper"] = {{"pageCount", count}, {"updatedAt", next_update_time(old)}, {"pages", pages}};
        template_inputs_changed = true;
      }
    }
  }
  if (body.contains("totalStyle")) {
    const json& style = body["totalStyle"];
    if (!style.is_null() && !style.is_object()) {
      f.error("totalStyle", "The total style must be an object.");
    } else {
      target["totalStyle"] = style;
    }
  }
  if (body.contains("markingGuide")) {
    const json& guide = body["markingGuide"];
    if (guide.is_null()) {
      template_inputs_changed = template_inputs_changed || target.value("markingGuide", json()).is_object();
      target["markingGuide"] = nullptr;
    } else if (!guide.is_object() || !guide.value("data", json()).is_string() ||
               !guide.value("fileName", json()).is_string()) {
      f.error("markingGuide", "Attach the marking guide as a file.");
    } else {
      auto file = parse_data_url(guide["data"].get<std::string>());
      static const std::set<std::string> kTypes = {"application/pdf", "image/jpeg", "image/png", "image/webp"};
      if (!file || !kTypes.count(file->content_type)) {
        f.error("markingGuide", "The marking guide must be a PDF or a JPG, PNG or WebP photo.");
      } else if (file->bytes.size() > 10u * 1024 * 1024) {
        f.error("markingGuide", "The marking guide must be 10 MB or smaller.");
      } else if (auto name = call.world.files->save(*file, "guide")) {
        std::string file_name = guide["fileName"].get<std::string>().substr(0, 200);
        target["markingGuide"] = {{"fileName", file_name},
                                  {"contentType", file->content_type},
                                  {"size", file->bytes.size()},
                                  {"path", file_url_path(*name)}};
        fresh_guide = std::move(*file);
        template_inputs_changed = true;
      } else {
        f.error("markingGuide", "The marking guide couldn't be saved.");
      }
    }
  }
  if (template_inputs_changed && f.ok()) {
    refresh_paper_template(call.world, target, fresh_guide ? &*fresh_guide : nullptr, templates);
  }
}

json make_assessment(Call& call, const json& body, const std::string& id, const std::string& class_id,
                     const json& group_id, GuideTemplates& templates) {
  Fields f(body);
  static const std::regex kId(R"(^asm_[0-9A-Za-z]{1,40}$)");
  if (!std::regex_match(id, kId)) f.error("id", "The assessment id must be asm_ followed by a ULID.");
  std::string subject_id = body.value("subjectId", json()).is_string() ? body["subjectId"].get<std::string>() : "";
  Placement p = place(call, f, class_id, subject_id);
  json a = {{"id", id},
            {"schoolId", call.school_id},
            {"classId", class_id},
            {"subjectId", subject_id},
            {"subjectName", p.subject ? (*p.subject)["name"] : json()},
            {"termId", nullptr},
            {"name", ""},
            {"categoryKey", nullptr},
            {"categoryName", nullptr},
            {"maxScore", nullptr},
            {"gradingType", "marks"},
            {"administeredOn", nullptr},
            {"markingGuide", nullptr},
            {"markingNotes", nullptr},
            {"expectedPaper", nullptr},
            {"totalStyle", nullptr},
            {"workMode", "individual"},
            {"groupId", group_id},
            {"createdAt", now_iso()},
            {"updatedAt", now_iso()}};
  for (const char* required : {"name", "maxScore", "termId", "workMode"}) {
    if (!body.contains(required)) f.error(required, std::string("`") + required + "` is required.");
  }
  read_common(call, f, body, a, p.program, templates);
  f.raise();
  return a;
}

void delete_assessment(Call& call, const std::string& id) {
  Store& store = *call.world.store;
  for (json* s : store.where("submission", "assessmentId", id)) {
    delete_image_files(call.world, (*s)["images"]);
    store.erase("submission", (*s)["id"].get<std::string>());
  }
  for (json* u : store.where("unassigned", "assessmentId", id)) {
    delete_image_files(call.world, (*u)["images"]);
    store.erase("unassigned", (*u)["id"].get<std::string>());
  }
  for (json* g : store.where("workgroup", "assessmentId", id)) store.erase("workgroup", (*g)["id"].get<std::string>());
  for (json* sc : store.where("score", "assessmentId", id)) store.erase("score", (*sc)["id"].get<std::string>());
  store.erase("insight", id);
  store.erase("assessment", id);
}

json* copy_for_class(Call& call, const json& assessment, const std::string& class_id) {
  for (json* c : copies(call, assessment)) {
    if ((*c)["classId"] == class_id) return c;
  }
  return nullptr;
}

// New copies of an assessment for more classes; the copies share its group.
void add_classes(Call& call, json& assessment, const std::vector<std::string>& class_ids) {
  Fields f(call.body);
  for (const auto& class_id : class_ids) {
    Placement p = place(call, f, class_id, assessment["subjectId"].get<std::string>());
    if (!p.subject) {
      f.error("classIds", "Every class must offer this assessment's subject.");
      break;
    }
  }
  f.raise();
  if (!assessment["groupId"].is_string()) {
    assessment["groupId"] = Store::new_id("asg");
    call.world.store->put("assessment", assessment);
  }
  for (const auto& class_id : class_ids) {
    if (copy_for_class(call, assessment, class_id)) continue;
    json copy = assessment;
    copy["id"] = Store::new_id("asm");
    copy["classId"] = class_id;
    copy["createdAt"] = now_iso();
    copy["updatedAt"] = now_iso();
    call.world.store->put("assessment", copy);
  }
}

// --- rosters, papers and groups -------------------------------------------

json* paper_of_student(Call& call, const std::string& assessment_id, const std::string& student_id) {
  for (json* s : call.world.store->where("submission", "assessmentId", assessment_id)) {
    if ((*s)["studentId"] == student_id && !s->value("workGroupId", json()).is_string()) return s;
  }
  return nullptr;
}

json* paper_of_group(Call& call, const std::string& assessment_id, const std::string& group_id) {
  for (json* s : call.world.store->where("submission", "workGroupId", group_id)) {
    if ((*s)["assessmentId"] == assessment_id) return s;
  }
  return nullptr;
}

json group_out(Call& call, const json& group) {
  json out = strip_school(group);
  out["members"] = json::array();
  for (const auto& m : group["members"]) {
    json* pupil = call.world.store->find("student", m["studentId"].get<std::string>());
    out["members"].push_back({{"studentId", m["studentId"]},
                              {"firstName", pupil ? (*pupil)["firstName"] : json("")},
                              {"lastName", pupil ? (*pupil)["lastName"] : json("")},
                              {"adjustment", m["adjustment"]},
                              {"adjustmentReason", m["adjustmentReason"]}});
  }
  return out;
}

json progress_of(Call& call, const json& assessment) {
  int total = 0, marked = 0, grading = 0, waiting = 0, failed = 0;
  std::string id = assessment["id"];
  bool group_work = assessment["workMode"] == "group";
  for (json* pupil : roster(call.world, assessment)) {
    ++total;
    std::string sid = (*pupil)["id"];
    json* paper = nullptr;
    if (group_work) {
      if (json* g = group_of(call, id, sid)) paper = paper_of_group(call, id, (*g)["id"].get<std::string>());
    }
    if (!paper) paper = paper_of_student(call, id, sid);
    json* score = score_record(call.world, id, sid);
    std::string status = paper ? (*paper)["status"].get<std::string>() : "";
    if (status == "graded" || status == "applied" || (score && (*score)["marks"].is_number())) {
      ++marked;
    } else if (status == "grading") {
      ++grading;
    } else if (status == "waiting") {
      ++waiting;
    } else if (status == "failed") {
      ++failed;
    }
  }
  return {{"assessmentId", id}, {"total", total},     {"marked", marked},
          {"grading", grading}, {"waiting", waiting}, {"failed", failed}};
}

double clamp_mark(double mark, const json& assessment) {
  double v = std::max(0.0, std::round(mark * 100) / 100);
  if (assessment["maxScore"].is_number()) v = std::min(v, assessment["maxScore"].get<double>());
  return v;
}

std::string next_group_name(Call& call, const std::string& assessment_id) {
  std::set<std::string> names;
  for (json* g : call.world.store->where("workgroup", "assessmentId", assessment_id))
    names.insert((*g)["name"].get<std::string>());
  for (int n = 1;; ++n) {
    std::string name = "Group " + std::to_string(n);
    if (!names.count(name)) return name;
  }
}

std::vector<std::string> checked_members(Call& call, const json& assessment, const std::vector<std::string>& ids,
                                         const std::string& own_group) {
  std::set<std::string> seen;
  for (const auto& sid : ids) {
    if (!pupil_of(call, assessment, sid))
      throw invalid({{"studentIds", "Every member must be a pupil of this class."}});
    if (!seen.insert(sid).second) throw invalid({{"studentIds", "A pupil can be in the list only once."}});
    json* other = group_of(call, assessment["id"], sid);
    if (other && (*other)["id"] != own_group) throw invalid({{"studentIds", "A pupil can be in only one group."}});
  }
  return ids;
}

}  // namespace

void register_school_routes(Routes& r) {
  r.get("/me", Access::Signed, [](Call& call) {
    json schools = json::array();
    for (json* m : call.world.store->where("membership", "userId", call.user_id)) {
      json* school = call.world.store->find("school", (*m)["schoolId"].get<std::string>());
      if (school) schools.push_back({{"id", (*school)["id"]}, {"name", (*school)["name"]}, {"role", (*m)["role"]}});
    }
    json* user = call.world.store->find("user", call.user_id);
    return json{{"id", call.user_id}, {"name", (*user)["name"]}, {"email", (*user)["email"]}, {"schools", schools}};
  });

  r.get("/me/assignments", Access::School, [](Call& call) {
    json* a = call.world.store->find("assignment", call.user_id + ":" + call.school_id);
    if (!a) return json{{"scoped", false}, {"classes", json::array()}};
    return json{{"scoped", (*a)["scoped"]}, {"classes", (*a)["classes"]}};
  });

  r.get("/academic/years", Access::School, [](Call& call) {
    json years = list_of(call, "year");
    std::sort(years.begin(), years.end(), [](const json& a, const json& b) {
      return a["startDate"].get<std::string>() > b["startDate"].get<std::string>();
    });
    return paged(call, years, 100);
  });

  r.get(R"(/academic/years/([^/]+)/terms)", Access::School, [](Call& call) {
    school_record(call, "year", call.param(1), "school year");
    json terms = json::array();
    for (json* t : call.world.store->where("term", "yearId", call.param(1))) terms.push_back(strip_school(*t));
    std::sort(terms.begin(), terms.end(), [](const json& a, const json& b) {
      return a["startDate"].get<std::string>() < b["startDate"].get<std::string>();
    });
    return paged(call, terms, 100);
  });

  r.get("/programs", Access::School, [](Call& call) { return paged(call, list_of(call, "program"), 100); });

  r.get("/classes", Access::School, [](Call& call) {
    json classes = json::array();
    auto year = call.query("academicYearId");
    for (json* c : call.world.store->where("class", "schoolId", call.school_id)) {
      if (year && (*c)["academicYearId"] != *year) continue;
      classes.push_back(strip_school(*c));
    }
    std::sort(classes.begin(), classes.end(),
              [](const json& a, const json& b) { return a["name"].get<std::string>() < b["name"].get<std::string>(); });
    return paged(call, classes, 100);
  });

  // --- assessments ---
  r.get("/assessments/progress", Access::School, [](Call& call) {
    auto ids = split_ids(call.query("ids").value_or(""));
    if (ids.size() > 100) throw bad_request("Ask for at most 100 assessments at a time.", "ids");
    json out = json::array();
    for (const auto& id : ids) {
      json* a = call.world.store->find("assessment", id);
      if (a && (*a)["schoolId"] == call.school_id) out.push_back(progress_of(call, *a));
    }
    return out;
  });

  r.get("/assessments", Access::School, [](Call& call) {
    auto year = call.query("academicYearId");
    auto cls = call.query("classId");
    auto subjects = split_ids(call.query("subjectIds").value_or(""));
    std::string q = gw::text::ascii_lower(call.query("q").value_or(""));
    std::vector<json*> found;
    for (json* a : call.world.store->where("assessment", "schoolId", call.school_id)) {
      if (cls && (*a)["classId"] != *cls) continue;
      if (!subjects.empty() && std::find(subjects.begin(), subjects.end(), (*a)["subjectId"]) == subjects.end())
        continue;
      if (!q.empty() && gw::text::ascii_lower((*a)["name"].get<std::string>()).find(q) == std::string::npos) continue;
      if (year) {
        json* c = call.world.store->find("class", (*a)["classId"].get<std::string>());
        if (!c || (*c)["academicYearId"] != *year) continue;
      }
      found.push_back(a);
    }
    std::sort(found.begin(), found.end(), [](const json* a, const json* b) {
      return std::tie((*a)["createdAt"].get_ref<const std::string&>(), (*a)["id"].get_ref<const std::string&>()) >
             std::tie((*b)["createdAt"].get_ref<const std::string&>(), (*b)["id"].get_ref<const std::string&>());
    });
    json items = json::array();
    for (json* a : found) items.push_back(assessment_out(call, *a));
    return paged(call, items, 30);
  });

  r.post("/assessments/group", Access::School, [](Call& call) {
    Fields f(call.body);
    auto class_ids = f.ids("classIds", 1, 30, "Pick 1 to 30 classes.");
    auto ids = f.ids("ids", 1, 30, "Send one new id per class.");
    auto group = f.text("groupId", 5, 60, "The group id must be asg_ followed by a ULID.");
    if (class_ids && ids && class_ids->size() != ids->size()) f.error("ids", "Send one new id per class.");
    if (group && group->rfind("asg_", 0) != 0) f.error("groupId", "The group id must be asg_ followed by a ULID.");
    f.raise();
    std::vector<json> made;
    GuideTemplates templates;
    for (std::size_t i = 0; i < ids->size(); ++i) {
      if (call.world.store->find("assessment", (*ids)[i]))
        throw conflict("already_exists", "That assessment already exists.");
      made.push_back(make_assessment(call, call.body, (*ids)[i], (*class_ids)[i], *group, templates));
    }
    json out = json::array();
    for (auto& a : made) call.world.store->put("assessment", a);
    for (auto& a : made) out.push_back(assessment_out(call, a));
    call.status = 201;
    return out;
  });

  r.post("/assessments", Access::School, [](Call& call) {
    Fields f(call.body);
    auto id = f.text("id", 5, 60, "The assessment id must be asm_ followed by a ULID.");
    auto cls = f.text("classId", 1, 100, "Pick a class.");
    f.raise();
    if (json* existing = call.world.store->find("assessment", *id)) {
      // A retried create answers with what the first one made.
      if ((*existing)["schoolId"] == call.school_id && (*existing)["classId"] == *cls)
        return assessment_out(call, *existing);
      throw conflict("already_exists", "That assessment already exists.");
    }
    GuideTemplates templates;
    json a = make_assessment(call, call.body, *id, *cls, nullptr, templates);
    call.world.store->put("assessment", a);
    call.status = 201;
    return assessment_out(call, a);
  });

  r.get(R"(/assessments/([^/]+))", Access::School, [](Call& call) {
    return assessment_out(call, school_record(call, "assessment", call.param(1), "assessment"));
  });

  r.patch(R"(/assessments/([^/]+))", Access::School, [](Call& call) {
    json& a = school_record(call, "assessment", call.param(1), "assessment");
    Fields f(call.body);
    json* program = nullptr;
    std::string subject_id = a["subjectId"];
    if (call.body.contains("subjectId")) {
      auto v = f.text("subjectId", 1, 100, "Pick a subject.");
      if (v) subject_id = *v;
    }
    Placement p = place(call, f, a["classId"].get<std::string>(), subject_id);
    program = p.program;
    json changed = a;
    if (p.subject) {
      changed["subjectId"] = subject_id;
      changed["subjectName"] = (*p.subject)["name"];
    }
    GuideTemplates templates;
    read_common(call, f, call.body, changed, program, templates);
    std::optional<std::vector<std::string>> class_ids;
    if (call.body.contains("classIds")) class_ids = f.ids("classIds", 1, 30, "Pick 1 to 30 classes.");
    f.raise();
    // The copies share every change except the date.
    static const char* kShared[] = {"name",         "maxScore",      "subjectId",    "subjectName",
                                    "termId",       "categoryKey",   "categoryName", "markingGuide",
                                    "markingNotes", "expectedPaper", "workMode",     "totalStyle"};
    if (changed["workMode"] == "individual") {
      for (json* copy : copies(call, a)) {
        for (json* g : call.world.store->where("workgroup", "assessmentId", (*copy)["id"])) {
          if (paper_of_group(call, (*copy)["id"], (*g)["id"].get<std::string>())) {
            throw conflict("group_has_paper", "Groups have handed in papers, so it stays group work.");
          }
        }
      }
    }
    std::string id = a["id"];
    for (json* copy : copies(call, a)) {
      for (const char* key : kShared) (*copy)[key] = changed[key];
      if ((*copy)["id"] == id) (*copy)["administeredOn"] = changed["administeredOn"];
      (*copy)["updatedAt"] = now_iso();
      if (changed["workMode"] == "individual") {
        for (json* g : call.world.store->where("workgroup", "assessmentId", (*copy)["id"])) {
          call.world.store->erase("workgroup", (*g)["id"].get<std::string>());
        }
      }
      call.world.store->put("assessment", *copy);
    }
    json current = *call.world.store->find("assessment", id);
    if (class_ids) {
      std::vector<std::string> wanted = *class_ids;
      std::vector<std::string> fresh;
      for (const auto& c : wanted) {
        if (!copy_for_class(call, current, c)) fresh.push_back(c);
      }
      if (!fresh.empty()) add_classes(call, current, fresh);
      current = *call.world.store->find("assessment", id);
      for (json* copy : copies(call, current)) {
        if (std::find(wanted.begin(), wanted.end(), (*copy)["classId"]) == wanted.end()) {
          delete_assessment(call, (*copy)["id"].get<std::string>());
        }
      }
      json* still = call.world.store->find("assessment", id);
      if (!still) {
        // The opened copy itself went: answer with a remaining copy.
        json* any = copy_for_class(call, current, wanted.front());
        if (!any) throw not_found("assessment");
        return assessment_out(call, *any);
      }
      current = *still;
    }
    return assessment_out(call, current);
  });

  r.del(R"(/assessments/([^/]+))", Access::School, [](Call& call) {
    school_record(call, "assessment", call.param(1), "assessment");
    delete_assessment(call, call.param(1));
    call.status = 204;
    return json();
  });

  r.post(R"(/assessments/([^/]+)/classes)", Access::School, [](Call& call) {
    json a = school_record(call, "assessment", call.param(1), "assessment");
    Fields f(call.body);
    auto ids = f.ids("classIds", 1, 30, "Pick 1 to 30 classes.");
    f.raise();
    add_classes(call, a, *ids);
    return assessment_out(call, *call.world.store->find("assessment", call.param(1)));
  });

  r.get(R"(/assessments/([^/]+)/scores)", Access::School, [](Call& call) {
    json& a = school_record(call, "assessment", call.param(1), "assessment");
    json entries = json::array();
    for (json* pupil : roster(call.world, a)) {
      json* score = score_record(call.world, a["id"], (*pupil)["id"]);
      entries.push_back({{"studentId", (*pupil)["id"]},
                         {"firstName", (*pupil)["firstName"]},
                         {"lastName", (*pupil)["lastName"]},
                         {"marks", score ? (*score)["marks"] : json()},
                         {"comment", score ? (*score)["comment"] : json()}});
    }
    return json{{"assessment", {{"id", a["id"]}, {"name", a["name"]}, {"maxScore", a["maxScore"]}}},
                {"entries", entries}};
  });

  // --- work groups ---
  r.get(R"(/assessments/([^/]+)/work-groups)", Access::School, [](Call& call) {
    school_record(call, "assessment", call.param(1), "assessment");
    json out = json::array();
    auto groups = call.world.store->where("workgroup", "assessmentId", call.param(1));
    std::sort(groups.begin(), groups.end(), [](const json* a, const json* b) {
      return std::tie((*a)["createdAt"].get_ref<const std::string&>(), (*a)["id"].get_ref<const std::string&>()) <
             std::tie((*b)["createdAt"].get_ref<const std::string&>(), (*b)["id"].get_ref<const std::string&>());
    });
    for (json* g : groups) out.push_back(group_out(call, *g));
    return out;
  });

  r.post(R"(/assessments/([^/]+)/work-groups/auto-split)", Access::School, [](Call& call) {
    json& a = school_record(call, "assessment", call.param(1), "assessment");
    Fields f(call.body);
    auto size = f.number("size", 2, 12, "Use groups of 2 to 12.");
    auto order = f.one_of("order", {"random", "alphabetical"}, "Choose random or alphabetical order.");
    f.raise();
    if (a["workMode"] != "group") throw conflict("not_group_work", "This assessment isn't group work.");
    std::vector<json*> free;
    for (json* pupil : roster(call.world, a)) {
      std::string sid = (*pupil)["id"];
      if (!group_of(call, a["id"], sid) && !paper_of_student(call, a["id"], sid)) free.push_back(pupil);
    }
    if (*order == "random") {
      std::mt19937 rng(std::random_device{}());
      std::shuffle(free.begin(), free.end(), rng);
    }
    int per = static_cast<int>(*size);
    std::size_t count = (free.size() + static_cast<std::size_t>(per) - 1) / static_cast<std::size_t>(per);
    json out = json::array();
    for (std::size_t g = 0; g < count; ++g) {
      json members = json::array();
      // Spread pupils evenly so the last group is not left much smaller.
      for (std::size_t i = g; i < free.size(); i += count) {
        members.push_back({{"studentId", (*free[i])["id"]}, {"adjustment", nullptr}, {"adjustmentReason", nullptr}});
      }
      json group = {{"id", Store::new_id("wg")}, {"schoolId", call.school_id},
                    {"assessmentId", a["id"]},   {"name", next_group_name(call, a["id"])},
                    {"members", members},        {"createdAt", now_iso()}};
      call.world.store->put("workgroup", group);
      out.push_back(group_out(call, group));
    }
    return out;
  });

  r.post(R"(/assessments/([^/]+)/work-groups)", Access::School, [](Call& call) {
    json& a = school_record(call, "assessment", call.param(1), "assessment");
    Fields f(call.body);
    auto ids = f.ids("studentIds", 0, 100, "Send the members as a list of pupil ids.");
    f.raise();
    if (a["workMode"] != "group") throw conflict("not_group_work", "This assessment isn't group work.");
    checked_members(call, a, *ids, "");
    json members = json::array();
    for (const auto& sid : *ids)
      members.push_back({{"studentId", sid}, {"adjustment", nullptr}, {"adjustmentReason", nullptr}});
    json group = {{"id", Store::new_id("wg")}, {"schoolId", call.school_id},
                  {"assessmentId", a["id"]},   {"name", next_group_name(call, a["id"])},
                  {"members", members},        {"createdAt", now_iso()}};
    call.world.store->put("workgroup", group);
    call.status = 201;
    return group_out(call, group);
  });

  r.patch(R"(/assessments/([^/]+)/work-groups/([^/]+))", Access::School, [](Call& call) {
    json& a = school_record(call, "assessment", call.param(1), "assessment");
    json group = school_record(call, "workgroup", call.param(2), "group");
    if (group["assessmentId"] != a["id"]) throw not_found("group");
    Fields f(call.body);
    if (call.body.contains("name")) {
      if (auto name = f.text("name", 1, 80, "Give the group a name of 1 to 80 characters.")) group["name"] = *name;
    }
    std::optional<std::vector<std::string>> ids;
    if (call.body.contains("studentIds")) ids = f.ids("studentIds", 0, 100, "Send the members as a list of pupil ids.");
    std::optional<std::string> removed_scores;
    if (call.body.contains("removedScores"))
      removed_scores = f.one_of("removedScores", {"keep", "clear"}, "Choose keep or clear.");
    f.raise();
    if (ids) {
      checked_members(call, a, *ids, group["id"]);
      json* paper = paper_of_group(call, a["id"], group["id"]);
      if (paper && ids->empty()) {
        throw invalid({{"studentIds", "A group with a paper keeps at least one student."}});
      }
      std::set<std::string> before, after(ids->begin(), ids->end());
      for (const auto& m : group["members"]) before.insert(m["studentId"].get<std::string>());
      // Settled before any paper changes: a joining pupil's paper may take the
      // group paper's place below, erasing its record, and a refusal must
      // leave every paper as it was.
      const bool applied = paper && (*paper)["status"] == "applied";
      const bool removes_members =
          std::ranges::any_of(before, [&](const std::string& sid) { return !after.count(sid); });
      if (applied && removes_members && !removed_scores) {
        throw invalid({{"removedScores", "The group's paper is in the gradebook: keep or clear the score."}});
      }
      // A pupil who joins with a paper of their own: one paper must go.
      std::string keep = call.body.value("keepSubmissionId", json()).is_string()
                             ? call.body["keepSubmissionId"].get<std::string>()
                             : "";
      for (const auto& sid : *ids) {
        if (before.count(sid)) continue;
        json* own = paper_of_student(call, a["id"], sid);
        if (!own) continue;
        json* group_paper = paper_of_group(call, a["id"], group["id"]);
        if (!group_paper) {
          (*own)["workGroupId"] = group["id"];
          call.world.store->put("submission", *own);
          continue;
        }
        if (keep.empty()) {
          throw conflict("paper_choice_required", "Choose which paper is the group's: send keepSubmissionId.");
        }
        if (keep != (*own)["id"] && keep != (*group_paper)["id"]) {
          throw invalid({{"keepSubmissionId", "Choose the group's paper or the new member's paper."}});
        }
        json* drop = keep == (*own)["id"] ? group_paper : own;
        if (keep == (*own)["id"]) {
          (*own)["workGroupId"] = group["id"];
          call.world.store->put("submission", *own);
        }
        delete_image_files(call.world, (*drop)["images"]);
        call.world.store->erase("submission", (*drop)["id"].get<std::string>());
      }
      for (const auto& sid : before) {
        if (after.count(sid)) continue;
        if (applied && *removed_scores == "clear") {
          json* score = score_record(call.world, a["id"], sid);
          if (score) write_score(call.world, a["id"], sid, nullptr, nullptr);
        }
      }
      json members = json::array();
      for (const auto& sid : *ids) {
        json entry = {{"studentId", sid}, {"adjustment", nullptr}, {"adjustmentReason", nullptr}};
        for (const auto& m : group["members"]) {
          if (m["studentId"] == sid) entry = m;
        }
        members.push_back(entry);
      }
      group["members"] = members;
      json* current = paper_of_group(call, a["id"], group["id"]);
      if (current && !after.count((*current)["studentId"].get<std::string>()) && !ids->empty()) {
        (*current)["studentId"] = ids->front();
        call.world.store->put("submission", *current);
      }
    }
    call.world.store->put("workgroup", group);
    return group_out(call, group);
  });

  r.del(R"(/assessments/([^/]+)/work-groups/([^/]+))", Access::School, [](Call& call) {
    json& a = school_record(call, "assessment", call.param(1), "assessment");
    json& group = school_record(call, "workgroup", call.param(2), "group");
    if (group["assessmentId"] != a["id"]) throw not_found("group");
    if (paper_of_group(call, a["id"], group["id"])) {
      throw conflict("group_has_paper", "A group that has handed in a paper can't be removed.");
    }
    call.world.store->erase("workgroup", call.param(2));
    call.status = 204;
    return json();
  });

  r.put(R"(/assessments/([^/]+)/work-groups/([^/]+)/members/([^/]+)/adjustment)", Access::School, [](Call& call) {
    json& a = school_record(call, "assessment", call.param(1), "assessment");
    json group = school_record(call, "workgroup", call.param(2), "group");
    if (group["assessmentId"] != a["id"]) throw not_found("group");
    Fields f(call.body);
    json adjustment, reason;
    if (!call.body.contains("adjustment") || call.body["adjustment"].is_null()) {
      adjustment = nullptr;
    } else if (auto v = f.number("adjustment", -1000, 1000, "Enter a number from -1000 to 1000.")) {
      adjustment = *v == 0 ? json() : json(*v);
    }
    if (call.body.contains("reason") && !call.body["reason"].is_null()) {
      if (auto v = f.text("reason", 0, 500, "Keep the reason to 500 characters or fewer."))
        reason = v->empty() ? json() : json(*v);
    }
    f.raise();
    if (adjustment.is_null()) reason = nullptr;
    bool found = false;
    for (auto& m : group["members"]) {
      if (m["studentId"] == call.param(3)) {
        m["adjustment"] = adjustment;
        m["adjustmentReason"] = reason;
        found = true;
      }
    }
    if (!found) throw not_found("group member");
    call.world.store->put("workgroup", group);
    json* paper = paper_of_group(call, a["id"], group["id"]);
    if (paper && (*paper)["status"] == "applied") {
      double mark = (*paper)["appliedMarks"].is_number() ? (*paper)["appliedMarks"].get<double>() : 0;
      if (adjustment.is_number()) mark += adjustment.get<double>();
      json* score = score_record(call.world, a["id"], call.param(3));
      write_score(call.world, a["id"], call.param(3), clamp_mark(mark, a), score ? (*score)["comment"] : json());
    }
    call.status = 204;
    return json();
  });
}

}  // namespace gw::demo
