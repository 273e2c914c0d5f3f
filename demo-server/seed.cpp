#include "demo-server/seed.h"

#include <algorithm>
#include <ctime>

#include "base/text.h"
#include "demo-server/auth.h"
#include "demo-server/marker.h"
#include "demo-server/model.h"
#include "demo-server/papers.h"
#include "demo-server/world.h"

namespace gw::demo {

namespace {

void put_user(Store& store, const std::string& id, const std::string& name, const std::string& email,
              const std::string& hash) {
  store.put("user", {{"id", id},
                     {"name", name},
                     {"email", email},
                     {"emailLower", gw::text::ascii_lower(email)},
                     {"image", nullptr},
                     {"passwordHash", hash},
                     {"createdAt", now_iso()}});
}

void member(Store& store, const std::string& user, const std::string& school, const std::string& role) {
  store.put("membership", {{"id", user + ":" + school}, {"userId", user}, {"schoolId", school}, {"role", role}});
}

struct Year {
  int start;  // calendar year the school year starts in (September)
};

Year current_year() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  return {tm.tm_mon >= 8 ? year : year - 1};
}

std::string date(int year, int month, int day) {
  char buf[40];  // room for any int, so the compiler can prove no truncation
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

void school_year(Store& store, const std::string& school, const std::string& prefix, int start, bool current) {
  std::string id = "yr_" + prefix + std::to_string(start);
  store.put("year", {{"id", id},
                     {"schoolId", school},
                     {"name", std::to_string(start) + "-" + std::to_string(start + 1)},
                     {"isCurrent", current},
                     {"startDate", date(start, 9, 1)},
                     {"endDate", date(start + 1, 7, 17)}});
  struct Term {
    const char* name;
    int y, m1, d1, m2, d2;
  };
  const Term terms[] = {{"Term 1", 0, 9, 1, 12, 19}, {"Term 2", 1, 1, 6, 4, 2}, {"Term 3", 1, 4, 20, 7, 17}};
  int n = 1;
  for (const auto& term : terms) {
    int y = start + term.y;
    store.put("term", {{"id", "trm_" + prefix + std::to_string(start) + "_" + std::to_string(n++)},
                       {"schoolId", school},
                       {"yearId", id},
                       {"name", term.name},
                       {"startDate", date(y, term.m1, term.d1)},
                       {"endDate", date(y, term.m2, term.d2)}});
  }
}

void klass(Store& store, const std::string& id, const std::string& school, const std::string& name,
           const std::string& program, const std::string& level, const std::string& year,
           const std::vector<std::pair<std::string, std::string>>& pupils) {
  store.put("class", {{"id", id},
                      {"schoolId", school},
                      {"name", name},
                      {"programId", program},
                      {"levelId", level},
                      {"academicYearId", year}});
  int n = 1;
  for (const auto& [first, last] : pupils) {
    std::string sid = "stu_" + gw::text::ascii_lower(first) + "_" + gw::text::ascii_lower(last);
    store.put("student", {{"id", sid},
                          {"schoolId", school},
                          {"classId", id},
                          {"firstName", first},
                          {"lastName", last},
                          {"code", id.substr(4) + "-" + std::to_string(100 + n++)}});
  }
}

json assessment(const std::string& id, const std::string& school, const std::string& cls, const std::string& subject,
                const std::string& subject_name, const std::string& term, const std::string& name, double max,
                const std::string& category, const std::string& category_name, const std::string& mode,
                const json& group) {
  return {{"id", id},
          {"schoolId", school},
          {"classId", cls},
          {"subjectId", subject},
          {"subjectName", subject_name},
          {"termId", term},
          {"name", name},
          {"categoryKey", category},
          {"categoryName", category_name},
          {"maxScore", max},
          {"gradingType", "marks"},
          {"administeredOn", nullptr},
          {"markingGuide", nullptr},
          {"markingNotes", nullptr},
          {"expectedPaper", nullptr},
          {"totalStyle", nullptr},
          {"workMode", mode},
          {"groupId", group},
          {"createdAt", now_iso()},
          {"updatedAt", now_iso()}};
}

json sample_images(const std::string& paper, int pages) {
  json images = json::array();
  for (int p = 1; p <= pages; ++p) {
    images.push_back({{"id", Store::new_id("img")}, {"path", sample_page_path(paper, p)}, {"order", p}});
  }
  return images;
}

json submission(World& world, const std::string& id, const std::string& asm_id, const std::string& student,
                const json& group, const std::string& status, const json& images) {
  json s = {{"id", id},
            {"schoolId", "sch_lakeside"},
            {"assessmentId", asm_id},
            {"studentId", student},
            {"status", status},
            {"source", "images"},
            {"images", images},
            {"questions", json::array()},
            {"totalEarned", nullptr},
            {"totalPossible", nullptr},
            {"appliedMarks", nullptr},
            {"error", nullptr},
            {"createdAt", now_iso()},
            {"updatedAt", now_iso()}};
  if (group.is_string()) s["workGroupId"] = group;
  if (status == "graded" || status == "applied") {
    json results = Marker::results_for(world, s);
    for (auto& [key, value] : results.items()) s[key] = value;
  }
  if (status == "applied") s["appliedMarks"] = s["totalEarned"];
  if (status == "failed") s["error"] = "The pages were too smudged to read. Scan them again and re-mark the paper.";
  return s;
}

// The expected paper of a drawn family: its page fingerprints and name box.
json drawn_expected_paper(World& world, const PaperFamily& family) {
  json pages = json::array();
  for (const auto& print : world.papers->template_fingerprints(family.key)) pages.push_back({{"fingerprint", print}});
  return {{"pageCount", family.pages},
          {"updatedAt", now_iso()},
          {"pages", pages},
          {"identityRegion",
           {{"x", family.name_box.x},
            {"y", family.name_box.y},
            {"width", family.name_box.width},
            {"height", family.name_box.height}}}};
}

void seed_fresh(World& world) {
  Store& store = *world.store;
  const Options& o = world.options;
  put_user(store, "usr_teacher", "Demo Teacher", o.teacher_email, hash_password(o.teacher_password));
  put_user(store, "usr_guest_teacher", "Guest Teacher", "guest.teacher@lakeside.demo", "");
  put_user(store, "usr_guest_admin", "Guest Administrator", "guest.admin@lakeside.demo", "");
  put_user(store, "usr_riverside", "Riverside Head", "head@riverside.demo", "");

  store.put("school", {{"id", "sch_lakeside"}, {"name", "Lakeside Demo School"}});
  store.put("school", {{"id", "sch_hillview"}, {"name", "Hillview Academy"}});
  store.put("school", {{"id", "sch_riverside"}, {"name", "Riverside College"}});
  member(store, "usr_teacher", "sch_lakeside", "teacher");
  member(store, "usr_teacher", "sch_hillview", "school_admin");
  member(store, "usr_guest_teacher", "sch_lakeside", "teacher");
  member(store, "usr_guest_admin", "sch_lakeside", "school_admin");
  member(store, "usr_riverside", "sch_riverside", "school_admin");

  int y = current_year().start;
  std::string year = "yr_l" + std::to_string(y);
  school_year(store, "sch_lakeside", "l", y - 1, false);
  school_year(store, "sch_lakeside", "l", y, true);
  school_year(store, "sch_hillview", "h", y, true);
  school_year(store, "sch_riverside", "r", y, true);
  std::string term1 = "trm_l" + std::to_string(y) + "_1";

  store.put("program",
            {{"id", "prg_pcb"},
             {"schoolId", "sch_lakeside"},
             {"name", "Senior Secondary (PCB)"},
             {"blueprint",
              {{"levels", {{{"id", "lvl_s5"}, {"name", "Senior 5"}}, {{"id", "lvl_s6"}, {"name", "Senior 6"}}}},
               {"subjects",
                {{{"id", "sub_physics"}, {"name", "Physics"}, {"levelIds", json::array()}},
                 {{"id", "sub_chemistry"}, {"name", "Chemistry"}, {"levelIds", json::array()}},
                 {{"id", "sub_biology"}, {"name", "Biology"}, {"levelIds", json::array()}},
                 {{"id", "sub_maths"}, {"name", "Subsidiary Mathematics"}, {"levelIds", {"lvl_s6"}}}}},
               {"gradingScheme",
                {{"type", "marks"},
                 {"categories",
                  {{{"key", "test"}, {"name", "Test"}},
                   {{"key", "exam"}, {"name", "Exam"}},
                   {{"key", "project"}, {"name", "Project"}}}}}}}}});
  store.put("program", {{"id", "prg_early"},
                        {"schoolId", "sch_lakeside"},
                        {"name", "Early Years"},
                        {"blueprint",
                         {{"levels", {{{"id", "lvl_nursery"}, {"name", "Nursery"}}}},
                          {"subjects",
                           {{{"id", "sub_literacy"}, {"name", "Literacy"}, {"levelIds", json::array()}},
                            {{"id", "sub_numeracy"}, {"name", "Numeracy"}, {"levelIds", json::array()}}}},
                          {"gradingScheme", {{"type", "descriptors"}, {"categories", json::array()}}}}}});

  klass(store, "cls_s6a", "sch_lakeside", "S6 PCB A", "prg_pcb", "lvl_s6", year,
        {{"Aline", "Uwase"},
         {"Eric", "Habimana"},
         {"Divine", "Ingabire"},
         {"Jean", "Mugisha"},
         {"Nadia", "Keza"},
         {"Patrick", "Niyonzima"},
         {"Claudine", "Mukamana"},
         {"Olivier", "Nshimiyimana"},
         {"Grace", "Umutoni"},
         {"Samuel", "Bizimana"}});
  klass(store, "cls_s6b", "sch_lakeside", "S6 PCB B", "prg_pcb", "lvl_s6", year,
        {{"Diane", "Iradukunda"},
         {"Kevin", "Manzi"},
         {"Ange", "Uwimana"},
         {"Moses", "Tuyisenge"},
         {"Sandrine", "Mutesi"},
         {"Fabrice", "Ndayisaba"},
         {"Esther", "Nyirahabimana"},
         {"Yves", "Gatete"}});
  klass(store, "cls_s5", "sch_lakeside", "S5 PCB", "prg_pcb", "lvl_s5", year,
        {{"Bella", "Irakoze"},
         {"Cedric", "Hakizimana"},
         {"Denise", "Uwera"},
         {"Felix", "Rukundo"},
         {"Gloria", "Ishimwe"},
         {"Henri", "Mugabo"},
         {"Irene", "Kamikazi"},
         {"Joel", "Nkurunziza"},
         {"Linda", "Uwamahoro"},
         {"Paul", "Kagame"}});
  klass(store, "cls_s6c", "sch_lakeside", "S6 PCB C", "prg_pcb", "lvl_s6", year, full_class_pupils());
  klass(store, "cls_nursery", "sch_lakeside", "Nursery Blue", "prg_early", "lvl_nursery", year,
        {{"Amani", "Keza"}, {"Brian", "Shema"}});

  store.put("assignment", {{"id", "usr_teacher:sch_lakeside"},
                           {"scoped", true},
                           {"classes",
                            {{{"classId", "cls_s6a"}, {"subjectIds", {"sub_physics", "sub_chemistry", "sub_maths"}}},
                             {{"classId", "cls_s6b"}, {"subjectIds", {"sub_physics", "sub_chemistry"}}},
                             {{"classId", "cls_s6c"}, {"subjectIds", {"sub_physics"}}},
                             {{"classId", "cls_s5"}, {"subjectIds", {"sub_biology", "sub_physics"}}}}}});

  // Physics Paper 1: individual work set for both S6 classes.
  store.put("assessment", assessment("asm_physics_s6a", "sch_lakeside", "cls_s6a", "sub_physics", "Physics", term1,
                                     "Physics Paper 1", 50, "exam", "Exam", "individual", "asg_physics"));
  store.put("assessment", assessment("asm_physics_s6b", "sch_lakeside", "cls_s6b", "sub_physics", "Physics", term1,
                                     "Physics Paper 1", 50, "exam", "Exam", "individual", "asg_physics"));
  // Chemistry mock: an expected paper of three sheets with a name box.
  json chem = assessment("asm_chemistry_s6a", "sch_lakeside", "cls_s6a", "sub_chemistry", "Chemistry", term1,
                         "Chemistry Mock Exam", 40, "test", "Test", "individual", nullptr);
  const PaperFamily* chemistry = world.papers->family("chemistry");
  chem["expectedPaper"] = drawn_expected_paper(world, *chemistry);
  chem["markingNotes"] = "Accept answers to 2 significant figures. Half marks for the right method.";
  store.put("assessment", chem);
  // Physics quiz: a four-page expected paper set for both S6 classes.
  for (const auto& [id, klass] : {std::pair{"asm_quiz_s6a", "cls_s6a"}, std::pair{"asm_quiz_s6b", "cls_s6b"}}) {
    json quiz = assessment(id, "sch_lakeside", klass, "sub_physics", "Physics", term1, "Physics Quiz", 20, "test",
                           "Test", "individual", "asg_quiz");
    quiz["expectedPaper"] = drawn_expected_paper(world, *world.papers->family("quiz"));
    store.put("assessment", quiz);
  }
  // The same quiz set on its own for the full-size class, whose thirty drawn papers make a whole class's stack.
  json full_quiz = assessment("asm_quiz_s6c", "sch_lakeside", "cls_s6c", "sub_physics", "Physics", term1,
                              "Physics Quiz", 20, "test", "Test", "individual", nullptr);
  full_quiz["expectedPaper"] = drawn_expected_paper(world, *world.papers->family("quiz"));
  store.put("assessment", full_quiz);
  // Biology field project: group work.
  store.put("assessment", assessment("asm_biology_s5", "sch_lakeside", "cls_s5", "sub_biology", "Biology", term1,
                                     "Biology Field Project", 30, "project", "Project", "group", nullptr));
  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"Group 1", {"stu_bella_irakoze", "stu_cedric_hakizimana", "stu_denise_uwera"}},
      {"Group 2", {"stu_felix_rukundo", "stu_gloria_ishimwe", "stu_henri_mugabo"}},
      {"Group 3", {"stu_irene_kamikazi", "stu_joel_nkurunziza", "stu_linda_uwamahoro"}}};
  int g = 1;
  for (const auto& [name, members] : groups) {
    json list = json::array();
    for (const auto& m : members)
      list.push_back({{"studentId", m}, {"adjustment", nullptr}, {"adjustmentReason", nullptr}});
    store.put("workgroup", {{"id", "wg_biology_" + std::to_string(g++)},
                            {"schoolId", "sch_lakeside"},
                            {"assessmentId", "asm_biology_s5"},
                            {"name", name},
                            {"members", list},
                            {"createdAt", now_iso()}});
  }

  // Papers in every state the screens show.
  store.put("submission", submission(world, "sub_seed_aline", "asm_physics_s6a", "stu_aline_uwase", nullptr, "graded",
                                     sample_images("aline-uwase", 10)));
  json applied = submission(world, "sub_seed_eric", "asm_physics_s6a", "stu_eric_habimana", nullptr, "applied",
                            sample_images("eric-habimana", 10));
  store.put("submission", applied);
  write_score(world, "asm_physics_s6a", "stu_eric_habimana", applied["appliedMarks"], nullptr);
  store.put("submission", submission(world, "sub_seed_divine", "asm_physics_s6a", "stu_divine_ingabire", nullptr,
                                     "draft", sample_images("divine-ingabire", 10)));
  store.put("submission", submission(world, "sub_seed_blurred", "asm_physics_s6a", "stu_samuel_bizimana", nullptr,
                                     "failed", sample_images("blurred-scan", 2)));
  write_score(world, "asm_physics_s6b", "stu_kevin_manzi", 41, "Entered from the paper register.");
  store.put("submission", submission(world, "sub_seed_group1", "asm_biology_s5", "stu_bella_irakoze", "wg_biology_1",
                                     "graded", sample_images("biology-field-project-group-1", 6)));

  // Another school's data, so switching schools shows something else.
  store.put("program",
            {{"id", "prg_hill"},
             {"schoolId", "sch_hillview"},
             {"name", "Upper School"},
             {"blueprint",
              {{"levels", {{{"id", "lvl_g10"}, {"name", "Grade 10"}}}},
               {"subjects", {{{"id", "sub_hill_maths"}, {"name", "Mathematics"}, {"levelIds", json::array()}}}},
               {"gradingScheme", {{"type", "marks"}, {"categories", {{{"key", "quiz"}, {"name", "Quiz"}}}}}}}}});
  klass(store, "cls_g10", "sch_hillview", "Grade 10 East", "prg_hill", "lvl_g10", "yr_h" + std::to_string(y),
        {{"Tom", "Okello"}, {"Ruth", "Achieng"}, {"Sam", "Otieno"}});
  // Algebra quiz: a three-page expected paper at a school that is not the
  // demo school, so its stack can come from the host's scanners and scan folder.
  json algebra =
      assessment("asm_hill_algebra", "sch_hillview", "cls_g10", "sub_hill_maths", "Mathematics",
                 "trm_h" + std::to_string(y) + "_1", "Algebra Quiz", 20, "quiz", "Quiz", "individual", nullptr);
  algebra["expectedPaper"] = drawn_expected_paper(world, *world.papers->family("algebra"));
  store.put("assessment", algebra);
  // A school the demo teacher does not belong to.
  store.put("program",
            {{"id", "prg_river"},
             {"schoolId", "sch_riverside"},
             {"name", "Riverside Programme"},
             {"blueprint",
              {{"levels", json::array()},
               {"subjects", {{{"id", "sub_river_art"}, {"name", "Art"}, {"levelIds", json::array()}}}},
               {"gradingScheme", {{"type", "marks"}, {"categories", {{{"key", "test"}, {"name", "Test"}}}}}}}}});
  klass(store, "cls_river", "sch_riverside", "Riverside Form 1", "prg_river", "", "yr_r" + std::to_string(y),
        {{"Private", "Pupil"}});
  store.put("assessment", assessment("asm_river_secret", "sch_riverside", "cls_river", "sub_river_art", "Art",
                                     "trm_r" + std::to_string(y) + "_1", "Riverside Secret Test", 10, "test", "Test",
                                     "individual", nullptr));
}

}  // namespace

void seed(World& world) {
  Store& store = *world.store;
  if (!store.find("school", "sch_lakeside")) {
    seed_fresh(world);
    store.put("meta", {{"id", "drawing"}, {"version", kDrawingVersion}});
  }
  // Pages drawn differently than when the data folder was made: the seeded
  // expected paper gets fingerprints of the pages as they are drawn now.
  json* drawing = store.find("meta", "drawing");
  if (!drawing || (*drawing)["version"] != kDrawingVersion) {
    json* chem = store.find("assessment", "asm_chemistry_s6a");
    if (chem && (*chem)["expectedPaper"].is_object() && (*chem)["expectedPaper"].contains("identityRegion")) {
      (*chem)["expectedPaper"] = drawn_expected_paper(world, *world.papers->family("chemistry"));
      store.put("assessment", *chem);
    }
    // Data folders from before the algebra quiz was drawn get its expected
    // paper, unless the teacher has set one of their own since.
    json* algebra = store.find("assessment", "asm_hill_algebra");
    if (algebra && algebra->value("expectedPaper", json()).is_null()) {
      (*algebra)["expectedPaper"] = drawn_expected_paper(world, *world.papers->family("algebra"));
      store.put("assessment", *algebra);
    }
    store.put("meta", {{"id", "drawing"}, {"version", kDrawingVersion}});
  }
  // The teacher's e-mail and password are settings: a later start with other
  // values updates the account.
  json* teacher = store.find("user", "usr_teacher");
  bool changed = (*teacher)["email"] != world.options.teacher_email ||
                 !verify_password((*teacher)["passwordHash"].get<std::string>(), world.options.teacher_password);
  if (changed) {
    (*teacher)["email"] = world.options.teacher_email;
    (*teacher)["emailLower"] = gw::text::ascii_lower(world.options.teacher_email);
    (*teacher)["passwordHash"] = hash_password(world.options.teacher_password);
    store.put("user", *teacher);
  }
}

}  // namespace gw::demo
