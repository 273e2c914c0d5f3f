// The demo server over HTTP, as the web client uses it: sign-in and tokens,
// school checks, the wire conventions, the marking state machine, the live
// streams, unassigned papers and a restart on the same data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sodium.h>
#include <unistd.h>

#include "demo-server/fingerprint.h"
#include "demo-server/testing/paper_fixtures.h"
#include "demo-server/testing/test_server.h"

namespace gw::demo::testing {
namespace {

using namespace std::chrono_literals;

json wait_for_status(TestServer& server, const std::string& id, const std::string& status) {
  json paper;
  for (int i = 0; i < 400; ++i) {
    paper = body_of(server.get("/gradewise/" + id));
    if (paper.value("status", "") == status) return paper;
    std::this_thread::sleep_for(10ms);
  }
  return paper;
}

// The gradebook entries of an assessment, as a value the caller can loop over.
json score_entries(TestServer& server, const std::string& path) {
  json scores = body_of(server.get(path));
  return scores["entries"];
}

std::string draft_for(TestServer& server, const std::string& assessment, const std::string& student,
                      const std::string& paper = "jean-mugisha") {
  auto r = server.post("/gradewise", {{"assessmentId", assessment},
                                      {"studentId", student},
                                      {"images", {sample_page(paper, 1), sample_page(paper, 2)}},
                                      {"draft", true}});
  EXPECT_EQ(r->status, 201) << r->body;
  return body_of(r)["submission"]["id"];
}

TEST(DemoServerAuth, SignInSessionRotationAndSignOut) {
  TestServer server;
  auto client = server.api();

  auto wrong = client.Post("/api/auth/sign-in/email", R"({"email":"teacher@lakeside.demo","password":"nope"})",
                           "application/json");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  EXPECT_EQ(body_of(wrong)["error"]["message"], "Invalid email or password.");
  EXPECT_FALSE(wrong->has_header("set-auth-token"));

  // The e-mail is matched without regard to case.
  auto ok = client.Post("/api/auth/sign-in/email", R"({"email":"Teacher@Lakeside.demo","password":"mark-my-papers"})",
                        "application/json");
  ASSERT_EQ(ok->status, 200);
  std::string first = ok->get_header_value("set-auth-token");
  ASSERT_GE(first.size(), 40u);
  auto session = body_of(client.Get("/api/auth/get-session", server.headers(first, "")));
  EXPECT_EQ(session["user"]["email"], "teacher@lakeside.demo");
  EXPECT_TRUE(session["session"].is_object());

  // Signing in again while signed in hands out a new token and retires the old one.
  auto again = client.Post("/api/auth/sign-in/email", server.headers(first, ""),
                           R"({"email":"teacher@lakeside.demo","password":"mark-my-papers"})", "application/json");
  std::string second = again->get_header_value("set-auth-token");
  EXPECT_NE(second, first);
  EXPECT_TRUE(body_of(client.Get("/api/auth/get-session", server.headers(first, ""))).is_null());
  EXPECT_EQ(client.Get("/me", server.headers(first, ""))->status, 401);
  EXPECT_EQ(client.Get("/me", server.headers(second, ""))->status, 200);

  // Only a hash of the token is kept on disk.
  std::ifstream db(server.data_dir() / "demo.sqlite3-wal", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(db)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find(second), std::string::npos);

  EXPECT_EQ(client.Post("/api/auth/sign-out", server.headers(second, ""), "{}", "application/json")->status, 200);
  EXPECT_EQ(client.Get("/me", server.headers(second, ""))->status, 401);
}

TEST(DemoServerAuth, GuestRolesSignIntoTheDemoSchool) {
  TestServer server;
  auto client = server.api();
  EXPECT_EQ(body_of(client.Get("/api/auth/guest"))["roles"], json({"teacher", "school_admin"}));
  auto bad = client.Post("/api/auth/sign-in/guest", R"({"role":"owner"})", "application/json");
  EXPECT_EQ(bad->status, 400);
  EXPECT_TRUE(body_of(bad)["error"]["message"].is_string());
  auto ok = client.Post("/api/auth/sign-in/guest", R"({"role":"school_admin"})", "application/json");
  std::string token = ok->get_header_value("set-auth-token");
  auto me = body_of(client.Get("/me", server.headers(token, "")));
  ASSERT_EQ(me["schools"].size(), 1u);
  EXPECT_EQ(me["schools"][0]["id"], "sch_lakeside");
  EXPECT_EQ(me["schools"][0]["role"], "school_admin");
}

TEST(DemoServerAccess, TokenAndSchoolAreCheckedOnEveryDataRoute) {
  TestServer server;
  auto client = server.api();
  std::string token = server.sign_in();

  auto missing = client.Get("/assessments", httplib::Headers{{"x-school-id", "sch_lakeside"}});
  ASSERT_EQ(missing->status, 401);
  json body = body_of(missing);
  EXPECT_EQ(body["type"], "authentication_error");
  EXPECT_EQ(body["message"], "Your session has ended. Please sign in again.");
  EXPECT_EQ(body["requestId"], missing->get_header_value("x-request-id"));
  EXPECT_EQ(client.Get("/assessments", server.headers("not-a-token"))->status, 401);

  // A school the teacher does not belong to: refused, and nothing of it shows.
  auto other = client.Get("/assessments", server.headers(token, "sch_riverside"));
  EXPECT_EQ(other->status, 403);
  EXPECT_EQ(other->body.find("Riverside Secret"), std::string::npos);
  // Another school's object through the teacher's own school: not found, not changed.
  auto read = client.Get("/assessments/asm_river_secret", server.headers(token));
  EXPECT_EQ(read->status, 404);
  EXPECT_EQ(read->body.find("Riverside"), std::string::npos);
  auto write = client.Patch("/assessments/asm_river_secret", server.headers(token), R"({"name":"Taken over"})",
                            "application/json");
  EXPECT_EQ(write->status, 404);
  auto lists = body_of(client.Get("/assessments?limit=100", server.headers(token)));
  for (const auto& a : lists["data"]) EXPECT_EQ(a["organizationId"], "sch_lakeside");
  auto progress =
      body_of(client.Get("/assessments/progress?ids=asm_river_secret,asm_physics_s6a", server.headers(token)));
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress[0]["assessmentId"], "asm_physics_s6a");

  // Switching to the other school the teacher belongs to shows its data only.
  auto hill = body_of(client.Get("/assessments", server.headers(token, "sch_hillview")));
  ASSERT_EQ(hill["data"].size(), 1u);
  EXPECT_EQ(hill["data"][0]["name"], "Algebra Quiz");
}

TEST(DemoServerWire, PagingEnvelope) {
  TestServer server;
  struct Case {
    std::string query;
    std::size_t count;
    int offset;
    bool has_more;
  };
  // The demo school has seven assessments (two copies each of the Physics paper and the Physics quiz, and
  // the quiz on its own for S6 PCB C).
  for (const Case& c : {Case{"limit=4", 4, 0, true}, Case{"limit=4&offset=4", 3, 4, false},
                        Case{"limit=30", 7, 0, false}, Case{"limit=1&offset=9", 0, 9, false}}) {
    json page = body_of(server.get("/assessments?" + c.query));
    EXPECT_EQ(page["data"].size(), c.count) << c.query;
    EXPECT_EQ(page["meta"]["total"], 7) << c.query;
    EXPECT_EQ(page["meta"]["offset"], c.offset) << c.query;
    EXPECT_EQ(page["meta"]["hasMore"], c.has_more) << c.query;
  }
  auto filtered = body_of(server.get("/assessments?classId=cls_s6a&subjectIds=sub_chemistry,sub_biology&q=MOCK"));
  ASSERT_EQ(filtered["data"].size(), 1u);
  EXPECT_EQ(filtered["data"][0]["id"], "asm_chemistry_s6a");
  auto bad = server.get("/assessments?limit=0");
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(body_of(bad)["param"], "limit");
}

TEST(DemoServerWire, BadInputGetsClearErrorsAndNeverCrashes) {
  TestServer server({.max_body_bytes = std::size_t{1} << 20});
  auto client = server.api();
  std::string token = server.sign_in();
  struct Case {
    std::string method, path, body;
    int status;
    std::string type;
  };
  const Case cases[] = {
      {"POST", "/assessments", "{not json", 400, "invalid_request"},
      {"POST", "/assessments", "[1,2]", 400, "invalid_request"},
      {"PATCH", "/assessments/asm_physics_s6a", R"({"maxScore":"lots"})", 422, "validation_error"},
      {"PATCH", "/assessments/asm_physics_s6a", R"({"name":42})", 422, "validation_error"},
      {"GET", "/assessments/asm_nope", "", 404, "not_found"},
      {"GET", "/gradewise/sub_nope", "", 404, "not_found"},
      {"POST", "/gradewise/start-batch", R"({"ids":"sub_seed_divine"})", 422, "validation_error"},
      {"GET", "/files/../demo.sqlite3", "", 404, "not_found"},
      {"GET", "/releases/../demo.sqlite3", "", 404, "not_found"},
      {"GET", "/demo/gradewise-papers/aline-uwase/page_99.jpg", "", 404, "not_found"},
  };
  for (const Case& c : cases) {
    httplib::Request req;
    req.method = c.method;
    req.path = c.path;
    req.headers = server.headers(token);
    req.body = c.body;
    if (!c.body.empty()) req.set_header("Content-Type", "application/json");
    auto res = client.send(req);
    ASSERT_TRUE(res) << c.method << " " << c.path;
    EXPECT_EQ(res->status, c.status) << c.method << " " << c.path << ": " << res->body;
    json body = body_of(res);
    EXPECT_EQ(body["type"], c.type) << c.path;
    EXPECT_TRUE(body["message"].is_string()) << c.path;
    EXPECT_FALSE(res->get_header_value("x-request-id").empty()) << c.path;
  }

  std::string huge(std::size_t{2} << 20, 'x');
  auto too_big = client.Post("/gradewise/identify", server.headers(token), huge, "application/json");
  ASSERT_TRUE(too_big);
  EXPECT_EQ(too_big->status, 413);
  EXPECT_NE(body_of(too_big)["message"].get<std::string>().find("too large"), std::string::npos);

  // Field messages for the group adjustment form.
  auto adjust = server.put("/assessments/asm_biology_s5/work-groups/wg_biology_1/members/stu_bella_irakoze/adjustment",
                           {{"adjustment", 5000}, {"reason", std::string(501, 'r')}});
  EXPECT_EQ(adjust->status, 422);
  json fields = body_of(adjust)["fields"];
  EXPECT_TRUE(fields["adjustment"].is_string());
  EXPECT_TRUE(fields["reason"].is_string());

  // Text that looks like SQL is stored and returned as it was sent.
  std::string name = "Robert'); DROP TABLE records;--";
  auto renamed = server.patch("/assessments/asm_chemistry_s6a", {{"name", name}});
  EXPECT_EQ(body_of(renamed)["name"], name);
  EXPECT_EQ(body_of(server.get("/assessments/asm_chemistry_s6a"))["name"], name);
  EXPECT_EQ(server.get("/assessments?limit=1")->status, 200);
}

TEST(DemoServerWire, CorsForTheAppOriginOnly) {
  TestServer server;
  auto client = server.api();
  auto preflight =
      client.Options("/assessments", {{"Origin", "gradewise://app"},
                                      {"Access-Control-Request-Method", "PATCH"},
                                      {"Access-Control-Request-Headers", "authorization,x-school-id,content-type"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "gradewise://app");
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("x-school-id"), std::string::npos);
  auto answer = client.Get("/api/auth/guest", {{"Origin", "http://127.0.0.1:5173"}});
  EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:5173");
  EXPECT_NE(answer->get_header_value("Access-Control-Expose-Headers").find("set-auth-token"), std::string::npos);
  auto foreign = client.Get("/api/auth/guest", {{"Origin", "https://evil.example"}});
  EXPECT_FALSE(foreign->has_header("Access-Control-Allow-Origin"));
}

// The client's page /assessments/<id> shares its path with the API: a browser
// loading it gets the client, the client's own calls get the API.
TEST(DemoServerWire, PageLoadsGetTheClientAndApiCallsTheApi) {
  const auto client_dir = std::filesystem::temp_directory_path() / ("gw-demo-client-" + std::to_string(::getpid()));
  std::filesystem::create_directories(client_dir / "assets");
  std::ofstream(client_dir / "index.html") << "<!doctype html><title>client</title>";
  std::ofstream(client_dir / "assets" / "app.js") << "export {};";
  TestServer server({.client_dir = client_dir});
  auto client = server.api();
  struct Case {
    const char* path;
    httplib::Headers headers;
    int status;
    const char* body_start;
  };
  const Case cases[] = {
      {"/assessments/asm_physics_s6a",
       {{"Sec-Fetch-Dest", "document"}, {"Accept", "text/html"}},
       200,
       "<!doctype html>"},
      {"/assessments/asm_physics_s6a", {{"Accept", "text/html,application/xhtml+xml"}}, 200, "<!doctype html>"},
      {"/login", {{"Sec-Fetch-Dest", "document"}}, 200, "<!doctype html>"},
      {"/assessments/asm_physics_s6a", {{"Sec-Fetch-Dest", "empty"}, {"Accept", "*/*"}}, 401, "{"},
      {"/assessments/asm_physics_s6a", {{"Accept", "application/json"}}, 401, "{"},
      {"/assets/app.js", {{"Sec-Fetch-Dest", "script"}}, 200, "export"},
      {"/demo/gradewise-papers/aline-uwase/page_01.jpg", {{"Sec-Fetch-Dest", "document"}}, 200, "\xff\xd8"},
  };
  for (const auto& c : cases) {
    auto answer = client.Get(c.path, c.headers);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path << " " << c.headers.begin()->second;
    EXPECT_EQ(answer->body.rfind(c.body_start, 0), 0u) << c.path << ": " << answer->body.substr(0, 40);
  }
  std::filesystem::remove_all(client_dir);
}

TEST(DemoServerAssessments, CopiesForSeveralClassesShareChangesButNotTheDate) {
  TestServer server;
  std::string term = body_of(server.get("/assessments/asm_physics_s6a"))["termId"];
  auto made =
      server.post("/assessments/group", {{"ids", {"asm_01JGROUPA00000000000000000", "asm_01JGROUPB00000000000000000"}},
                                         {"classIds", {"cls_s6a", "cls_s6b"}},
                                         {"groupId", "asg_01JGROUP000000000000000000"},
                                         {"subjectId", "sub_chemistry"},
                                         {"termId", term},
                                         {"name", "Gas laws quiz"},
                                         {"maxScore", 15},
                                         {"workMode", "individual"},
                                         {"categoryKey", "test"},
                                         {"expectedPaper", {{"pageCount", 2}}}});
  ASSERT_EQ(made->status, 201) << made->body;
  json copies = body_of(made);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0]["classes"].size(), 2u);
  EXPECT_EQ(copies[1]["groupId"], "asg_01JGROUP000000000000000000");
  EXPECT_EQ(copies[0]["categoryName"], "Test");
  EXPECT_EQ(copies[0]["expectedPaper"]["pages"].size(), 2u);

  json changed =
      body_of(server.patch("/assessments/asm_01JGROUPA00000000000000000",
                           {{"name", "Gas laws test"}, {"administeredOn", "2026-10-01"}, {"categoryKey", nullptr}}));
  EXPECT_EQ(changed["name"], "Gas laws test");
  EXPECT_TRUE(changed["categoryName"].is_null());
  json other = body_of(server.get("/assessments/asm_01JGROUPB00000000000000000"));
  EXPECT_EQ(other["name"], "Gas laws test");
  EXPECT_TRUE(other["administeredOn"].is_null());
  EXPECT_EQ(server.patch("/assessments/asm_01JGROUPA00000000000000000", {{"categoryKey", "homework"}})->status, 422);

  // Unticking a class deletes its copy; the answer is a remaining copy.
  json kept = body_of(server.patch("/assessments/asm_01JGROUPA00000000000000000", {{"classIds", {"cls_s6b"}}}));
  EXPECT_EQ(kept["id"], "asm_01JGROUPB00000000000000000");
  EXPECT_EQ(kept["classes"].size(), 1u);
  EXPECT_EQ(server.get("/assessments/asm_01JGROUPA00000000000000000")->status, 404);
  // And a class can be added back as a new copy; a class of another programme cannot.
  json again = body_of(server.post("/assessments/asm_01JGROUPB00000000000000000/classes", {{"classIds", {"cls_s6a"}}}));
  EXPECT_EQ(again["classes"].size(), 2u);
  EXPECT_EQ(server.post("/assessments/asm_01JGROUPB00000000000000000/classes", {{"classIds", {"cls_nursery"}}})->status,
            422);
}

json new_assessment(TestServer& server, const std::string& id, json fields) {
  json body = {{"id", id},
               {"classId", "cls_s6a"},
               {"subjectId", "sub_chemistry"},
               {"termId", body_of(server.get("/assessments/asm_physics_s6a"))["termId"]},
               {"name", "Own paper"},
               {"maxScore", 40},
               {"workMode", "individual"}};
  body.update(fields);
  auto made = server.post("/assessments", body);
  EXPECT_EQ(made->status, 201) << made->body;
  return body_of(made);
}

// How closely each stored page fingerprint matches each drawn page, page by page.
std::vector<float> matches(const json& expected_paper, const std::vector<Grey>& pages) {
  std::vector<float> out;
  EXPECT_EQ(expected_paper["pages"].size(), pages.size());
  for (std::size_t i = 0; i < pages.size() && i < expected_paper["pages"].size(); ++i) {
    auto print = decode_v1(expected_paper["pages"][i].value("fingerprint", ""));
    out.push_back(print ? similarity(*print, fingerprint(pages[i])) : -2.0f);
  }
  return out;
}

void expect_name_box(const json& expected_paper) {
  const json& r = expected_paper["identityRegion"];
  ASSERT_TRUE(r.is_object()) << expected_paper.dump().substr(0, 200);
  EXPECT_NEAR(r["x"].get<double>(), testing::kNameBox.x, 0.01);
  EXPECT_NEAR(r["y"].get<double>(), testing::kNameBox.y, 0.01);
  EXPECT_NEAR(r["width"].get<double>(), testing::kNameBox.width, 0.01);
  EXPECT_NEAR(r["height"].get<double>(), testing::kNameBox.height, 0.01);
}

void expect_no_template(const json& expected_paper, std::size_t pages) {
  ASSERT_EQ(expected_paper["pages"].size(), pages);
  for (const auto& page : expected_paper["pages"]) EXPECT_TRUE(page["fingerprint"].is_null());
  EXPECT_FALSE(expected_paper.contains("identityRegion"));
}

std::vector<Grey> drawn(const std::vector<testing::Drawing>& paper) {
  std::vector<Grey> out;
  for (const auto& page : paper) out.push_back(testing::draw_page(page));
  return out;
}

TEST(DemoServerTemplates, APhotoOfAOnePagePaperIsItsTemplate) {
  TestServer server;
  Grey cover = testing::draw_page(testing::paper(1)[0]);
  json made =
      new_assessment(server, "asm_01JPHOTO000000000000000000",
                     {{"expectedPaper", {{"pageCount", 1}}},
                      {"markingGuide", testing::guide_upload(testing::jpeg_of(cover), "image/jpeg", "cover.jpg")}});
  auto close = matches(made["expectedPaper"], {cover});
  ASSERT_EQ(close.size(), 1u);
  EXPECT_GT(close[0], 0.99);
  expect_name_box(made["expectedPaper"]);
  // What the template was made from stays on the server.
  EXPECT_FALSE(made["expectedPaper"].contains("madeFrom"));
  EXPECT_EQ(body_of(server.get("/assessments/asm_01JPHOTO000000000000000000"))["expectedPaper"], made["expectedPaper"]);
}

TEST(DemoServerTemplates, APdfOfThePaperFollowsEveryChangeOfGuideAndPageCount) {
  TestServer server;
  const std::string term = body_of(server.get("/assessments/asm_physics_s6a"))["termId"];
  const auto first = testing::paper(4);
  const auto second = testing::paper(4, 1);
  const std::vector<Grey> first_pages = drawn(first);
  const std::vector<Grey> second_pages = drawn(second);
  auto made =
      server.post("/assessments/group",
                  {{"ids", {"asm_01JPDFA00000000000000000", "asm_01JPDFB00000000000000000"}},
                   {"classIds", {"cls_s6a", "cls_s6b"}},
                   {"groupId", "asg_01JPDF000000000000000000"},
                   {"subjectId", "sub_chemistry"},
                   {"termId", term},
                   {"name", "Own exam"},
                   {"maxScore", 60},
                   {"workMode", "individual"},
                   {"expectedPaper", {{"pageCount", 4}}},
                   {"markingGuide", testing::guide_upload(testing::pdf_of(first), "application/pdf", "exam.pdf")}});
  ASSERT_EQ(made->status, 201) << made->body;
  for (const json& copy : body_of(made)) {
    for (float s : matches(copy["expectedPaper"], first_pages)) EXPECT_GT(s, 0.97);
    expect_name_box(copy["expectedPaper"]);
  }
  const std::string a = "/assessments/asm_01JPDFA00000000000000000";
  const std::string b = "/assessments/asm_01JPDFB00000000000000000";
  json before = body_of(server.get(a))["expectedPaper"];

  // Three pages per pupil: the four-page guide is no longer the paper.
  json three = body_of(server.patch(a, {{"expectedPaper", {{"pageCount", 3}}}}))["expectedPaper"];
  expect_no_template(three, 3);
  EXPECT_GT(three["updatedAt"].get<std::string>(), before["updatedAt"].get<std::string>());
  expect_no_template(body_of(server.get(b))["expectedPaper"], 3);

  // Back to four: the stored guide is the paper again.
  json four = body_of(server.patch(a, {{"expectedPaper", {{"pageCount", 4}}}}))["expectedPaper"];
  for (float s : matches(four, first_pages)) EXPECT_GT(s, 0.97);
  EXPECT_GT(four["updatedAt"].get<std::string>(), three["updatedAt"].get<std::string>());

  // Another guide: other fingerprints, a later change time, on every copy.
  json other = body_of(server.patch(
      a, {{"markingGuide", testing::guide_upload(testing::pdf_of(second), "application/pdf", "exam-v2.pdf")}}));
  json replaced = other["expectedPaper"];
  EXPECT_GT(replaced["updatedAt"].get<std::string>(), four["updatedAt"].get<std::string>());
  EXPECT_NE(replaced["pages"], four["pages"]);
  for (float s : matches(replaced, second_pages)) EXPECT_GT(s, 0.97);
  EXPECT_EQ(body_of(server.get(b))["expectedPaper"], replaced);
  // The template lasts across a restart.
  server.restart();
  EXPECT_EQ(body_of(server.get(a))["expectedPaper"], replaced);

  // A guide that is not the paper (a one-page answer sheet) takes the template away.
  const std::string sheet = testing::jpeg_of(testing::draw_page(testing::paper(1)[0]));
  json answers =
      body_of(server.patch(a, {{"markingGuide", testing::guide_upload(sheet, "image/jpeg", "answers.jpg")}}));
  expect_no_template(answers["expectedPaper"], 4);
  EXPECT_GT(answers["expectedPaper"]["updatedAt"].get<std::string>(), replaced["updatedAt"].get<std::string>());

  // And so does removing the guide: without one there is nothing to make the template from.
  json again = body_of(server.patch(
      a, {{"markingGuide", testing::guide_upload(testing::pdf_of(first), "application/pdf", "exam.pdf")}}));
  for (float s : matches(again["expectedPaper"], first_pages)) EXPECT_GT(s, 0.97);
  json removed = body_of(server.patch(a, {{"markingGuide", nullptr}}))["expectedPaper"];
  expect_no_template(removed, 4);
  EXPECT_GT(removed["updatedAt"].get<std::string>(), again["expectedPaper"]["updatedAt"].get<std::string>());
  expect_no_template(body_of(server.get(b))["expectedPaper"], 4);
}

TEST(DemoServerTemplates, AGuideOfAnotherLengthGivesNoTemplate) {
  TestServer server;
  const std::string photo = testing::jpeg_of(testing::draw_page(testing::paper(1)[0]));
  const std::string pdf = testing::pdf_of(testing::paper(2));
  struct Case {
    const char* id;
    int pages;
    json guide;
  };
  const Case cases[] = {
      {"asm_01JMISMATCHA000000000000000", 2, testing::guide_upload(photo, "image/jpeg", "cover.jpg")},
      {"asm_01JMISMATCHB000000000000000", 3, testing::guide_upload(pdf, "application/pdf", "two.pdf")},
      {"asm_01JMISMATCHC000000000000000", 1, testing::guide_upload(pdf, "application/pdf", "two.pdf")},
      {"asm_01JMISMATCHD000000000000000", 2,
       testing::guide_upload(pdf.substr(0, pdf.size() / 3), "application/pdf", "broken.pdf")},
  };
  for (const Case& c : cases) {
    json made = new_assessment(server, c.id, {{"expectedPaper", {{"pageCount", c.pages}}}, {"markingGuide", c.guide}});
    SCOPED_TRACE(c.id);
    expect_no_template(made["expectedPaper"], static_cast<std::size_t>(c.pages));
    EXPECT_TRUE(made["markingGuide"].is_object());  // the guide itself is kept
  }

  // A sample paper keeps its drawn template when a guide of another length is attached.
  json chemistry = body_of(server.get("/assessments/asm_chemistry_s6a"));
  json kept = body_of(server.patch("/assessments/asm_chemistry_s6a",
                                   {{"markingGuide", testing::guide_upload(photo, "image/jpeg", "answers.jpg")}}));
  EXPECT_EQ(kept["expectedPaper"], chemistry["expectedPaper"]);
}

TEST(DemoServerMarking, CapacityQueuesCancelAndRemark) {
  TestServer server({.pace_ms = 40, .capacity = 2});
  std::vector<std::string> ids = {draft_for(server, "asm_physics_s6a", "stu_jean_mugisha"),
                                  draft_for(server, "asm_physics_s6a", "stu_nadia_keza"),
                                  draft_for(server, "asm_physics_s6a", "stu_grace_umutoni")};
  auto started = body_of(server.post("/gradewise/start-batch", {{"ids", ids}}));
  ASSERT_EQ(started["items"].size(), 3u);
  std::vector<std::string> statuses;
  for (const auto& id : ids) statuses.push_back(body_of(server.get("/gradewise/" + id))["status"]);
  EXPECT_EQ(statuses, (std::vector<std::string>{"grading", "grading", "waiting"}));

  // Stopping one frees capacity for the queued paper.
  EXPECT_EQ(body_of(server.post("/gradewise/" + ids[0] + "/cancel", nullptr))["submission"]["status"], "cancelled");
  EXPECT_EQ(body_of(server.get("/gradewise/" + ids[2]))["status"], "grading");
  EXPECT_EQ(server.post("/gradewise/" + ids[0] + "/cancel", nullptr)->status, 409);

  json graded = wait_for_status(server, ids[1], "graded");
  ASSERT_EQ(graded["status"], "graded");
  EXPECT_FALSE(graded["questions"].empty());
  EXPECT_EQ(graded["model"], "gradewise-sim-1");
  EXPECT_TRUE(graded["layout"]["totalSpot"].is_object());

  // Re-marking runs the paper again and gives it the same marks; a stopped
  // paper can be started again.
  EXPECT_EQ(body_of(server.post("/gradewise/" + ids[1] + "/remark", nullptr))["submission"]["status"], "grading");
  EXPECT_EQ(server.post("/gradewise/" + ids[1] + "/remark", nullptr)->status, 409);
  EXPECT_EQ(server.post("/gradewise/" + ids[0] + "/start", nullptr)->status, 200);
  json remarked = wait_for_status(server, ids[1], "graded");
  EXPECT_EQ(remarked["totalEarned"], graded["totalEarned"]);
  EXPECT_EQ(remarked["questions"], graded["questions"]);
}

TEST(DemoServerMarking, StartBatchOf250InThreeCalls) {
  TestServer server({.pace_ms = 5000, .capacity = 4});
  std::vector<std::string> ids;
  for (int a = 0; a < 25; ++a) {
    char id[40];
    std::snprintf(id, sizeof id, "asm_01JBATCH%017d", a);
    auto made = server.post("/assessments", {{"id", id},
                                             {"classId", "cls_s6a"},
                                             {"subjectId", "sub_physics"},
                                             {"termId", body_of(server.get("/assessments/asm_physics_s6a"))["termId"]},
                                             {"name", "Batch " + std::to_string(a)},
                                             {"maxScore", 20},
                                             {"workMode", "individual"}});
    ASSERT_EQ(made->status, 201) << made->body;
    for (const auto& pupil : score_entries(server, std::string("/assessments/") + id + "/scores")) {
      ids.push_back(draft_for(server, id, pupil["studentId"]));
    }
  }
  ASSERT_EQ(ids.size(), 250u);
  std::size_t started = 0;
  for (std::size_t from = 0; from < ids.size(); from += 100) {
    std::vector<std::string> chunk(ids.begin() + static_cast<std::ptrdiff_t>(from),
                                   ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), from + 100)));
    auto answer = server.post("/gradewise/start-batch", {{"ids", chunk}});
    ASSERT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(body_of(answer)["items"].size(), chunk.size());
    started += body_of(answer)["items"].size();
  }
  EXPECT_EQ(started, 250u);
  auto over = std::vector<std::string>(ids.begin(), ids.begin() + 101);
  EXPECT_EQ(server.post("/gradewise/start-batch", {{"ids", over}})->status, 422);
  int grading = 0, waiting = 0;
  for (const auto& paper : body_of(server.get("/gradewise?limit=100"))) {
    grading += paper["status"] == "grading";
    waiting += paper["status"] == "waiting";
  }
  EXPECT_LE(grading, 4);
  EXPECT_GE(waiting, 96);
}

std::vector<json> read_events(httplib::Client& client, const std::string& path, const std::string& token) {
  std::string text;
  auto res = client.Get(path.c_str(), httplib::Headers{{"authorization", "Bearer " + token}},
                        [&](const char* data, std::size_t n) {
                          text.append(data, n);
                          return true;
                        });
  std::vector<json> parts;
  if (!res || res->status != 200) return parts;
  std::size_t at = 0;
  while ((at = text.find("data: ", at)) != std::string::npos) {
    auto end = text.find('\n', at);
    parts.push_back(json::parse(text.substr(at + 6, end - at - 6)));
    at = end;
  }
  return parts;
}

TEST(DemoServerStreams, LiveMarkingInOrderForTheTokenBearerOnly) {
  TestServer server({.pace_ms = 30, .capacity = 2});
  std::string id = draft_for(server, "asm_physics_s6a", "stu_jean_mugisha");
  EXPECT_TRUE(body_of(server.get("/gradewise/" + id + "/realtime")).empty());
  server.post("/gradewise/" + id + "/start", nullptr);
  json handle = body_of(server.get("/gradewise/" + id + "/realtime"));
  ASSERT_TRUE(handle["runId"].is_string());
  ASSERT_TRUE(handle["publicAccessToken"].is_string());
  std::string base = "/realtime/v1/streams/" + handle["runId"].get<std::string>();

  auto jobs = server.jobs();
  EXPECT_EQ(jobs.Get((base + "/gradewise-marking").c_str())->status, 401);
  EXPECT_EQ(jobs.Get((base + "/gradewise-marking").c_str(), {{"authorization", "Bearer wrong"}})->status, 401);
  EXPECT_EQ(jobs.Get("/realtime/v1/streams/run_unknown/gradewise-marking",
                     {{"authorization", "Bearer " + handle["publicAccessToken"].get<std::string>()}})
                ->status,
            404);

  auto snapshots = read_events(jobs, base + "/gradewise-marking", handle["publicAccessToken"]);
  ASSERT_GE(snapshots.size(), 2u);
  for (std::size_t i = 1; i < snapshots.size(); ++i) {
    EXPECT_EQ(snapshots[i]["questions"].size(), snapshots[i - 1]["questions"].size() + 1) << "snapshot " << i;
  }
  json last = snapshots.back();
  EXPECT_TRUE(last["summary"]["totalEarned"].is_number());
  auto reasoning = read_events(jobs, base + "/gradewise-reasoning", handle["publicAccessToken"]);
  ASSERT_FALSE(reasoning.empty());
  EXPECT_EQ(reasoning[0].get<std::string>().rfind("Reading the paper", 0), 0u);
  EXPECT_NE(reasoning[1].get<std::string>().find("Question 1a"), std::string::npos);

  json paper = wait_for_status(server, id, "graded");
  EXPECT_EQ(paper["totalEarned"], last["summary"]["totalEarned"]);
  EXPECT_EQ(paper["questions"].size(), last["questions"].size());
}

TEST(DemoServerMarking, SmudgedPaperFailsWithItsReason) {
  TestServer server({.pace_ms = 10});
  std::string id = draft_for(server, "asm_physics_s6a", "stu_jean_mugisha", "blurred-scan");
  server.post("/gradewise/start-batch", {{"ids", {id}}});
  json paper = wait_for_status(server, id, "failed");
  EXPECT_EQ(paper["status"], "failed");
  EXPECT_TRUE(paper["error"].is_string());
}

TEST(DemoServerReview, ReviseApplyAndGradebook) {
  TestServer server;
  json paper = body_of(server.get("/gradewise/sub_seed_aline"));
  ASSERT_EQ(paper["status"], "graded");
  json q0 = paper["questions"][0];
  double possible = q0["pointsPossible"];

  // A question patch must name its question by index and label.
  EXPECT_EQ(
      server
          .patch("/gradewise/sub_seed_aline", {{"questions", {{{"index", 0}, {"label", "9z"}, {"pointsEarned", 1}}}}})
          ->status,
      409);
  EXPECT_EQ(server
                .patch("/gradewise/sub_seed_aline",
                       {{"questions", {{{"index", 0}, {"label", q0["label"]}, {"pointsEarned", possible + 1}}}}})
                ->status,
            422);

  json revised = body_of(server.patch(
      "/gradewise/sub_seed_aline",
      {{"questions", {{{"index", 0}, {"label", q0["label"]}, {"pointsEarned", 0}, {"feedback", "See me."}}}}}));
  EXPECT_EQ(revised["questions"][0]["pointsEarned"], 0);
  EXPECT_EQ(revised["questions"][0]["aiPointsEarned"], q0["pointsEarned"]);
  EXPECT_EQ(revised["questions"][0]["feedback"], "See me.");
  double total = 0;
  for (const auto& q : revised["questions"]) total += q["pointsEarned"].get<double>();
  EXPECT_DOUBLE_EQ(revised["totalEarned"].get<double>(), total);

  json applied = body_of(server.post("/gradewise/sub_seed_aline/apply", {{"comment", "  Well done  "}}));
  EXPECT_EQ(applied["status"], "applied");
  auto entry_of = [&](const std::string& student) {
    for (const auto& e : score_entries(server, "/assessments/asm_physics_s6a/scores")) {
      if (e["studentId"] == student) return e;
    }
    return json();
  };
  EXPECT_DOUBLE_EQ(entry_of("stu_aline_uwase")["marks"].get<double>(), total);
  EXPECT_EQ(entry_of("stu_aline_uwase")["comment"], "Well done");

  // Changing an applied paper keeps the gradebook in step.
  server.patch("/gradewise/sub_seed_aline",
               {{"questions", {{{"index", 0}, {"label", q0["label"]}, {"pointsEarned", q0["pointsEarned"]}}}}});
  EXPECT_DOUBLE_EQ(entry_of("stu_aline_uwase")["marks"].get<double>(), total + q0["pointsEarned"].get<double>());
  EXPECT_TRUE(body_of(server.get("/gradewise/sub_seed_aline"))["questions"][0]["aiPointsEarned"].is_null());
}

TEST(DemoServerGroups, GroupMarksWithAdjustmentsStayInRange) {
  TestServer server;
  std::string base = "/assessments/asm_biology_s5/work-groups/wg_biology_1";
  EXPECT_EQ(
      server.put(base + "/members/stu_bella_irakoze/adjustment", {{"adjustment", -1000}, {"reason", "Absent"}})->status,
      204);
  EXPECT_EQ(server.put(base + "/members/stu_cedric_hakizimana/adjustment", {{"adjustment", 1000}, {"reason", nullptr}})
                ->status,
            204);
  EXPECT_EQ(
      server.put(base + "/members/stu_denise_uwera/adjustment", {{"adjustment", 0}, {"reason", "ignored"}})->status,
      204);
  json group = body_of(server.get("/assessments/asm_biology_s5/work-groups"))[0];
  EXPECT_EQ(group["members"][0]["adjustment"], -1000);
  EXPECT_EQ(group["members"][0]["adjustmentReason"], "Absent");
  EXPECT_TRUE(group["members"][2]["adjustment"].is_null());
  EXPECT_TRUE(group["members"][2]["adjustmentReason"].is_null());

  server.post("/gradewise/sub_seed_group1/apply", json::object());
  std::map<std::string, json> marks;
  for (const auto& e : score_entries(server, "/assessments/asm_biology_s5/scores")) marks[e["studentId"]] = e["marks"];
  EXPECT_EQ(marks["stu_bella_irakoze"], 0);
  EXPECT_EQ(marks["stu_cedric_hakizimana"], 30);  // the maximum score
  EXPECT_TRUE(marks["stu_felix_rukundo"].is_null());

  // A group with a paper is not removed and keeps at least one member.
  EXPECT_EQ(server.del(base)->status, 409);
  EXPECT_EQ(server.patch(base, {{"studentIds", json::array()}})->status, 422);
  // Taking a member out of an applied group asks what happens to their score.
  EXPECT_EQ(server.patch(base, {{"studentIds", {"stu_bella_irakoze", "stu_cedric_hakizimana"}}})->status, 422);
  auto cleared =
      server.patch(base, {{"studentIds", {"stu_bella_irakoze", "stu_cedric_hakizimana"}}, {"removedScores", "clear"}});
  EXPECT_EQ(cleared->status, 200);
  for (const auto& e : score_entries(server, "/assessments/asm_biology_s5/scores")) {
    if (e["studentId"] == "stu_denise_uwera") {
      EXPECT_TRUE(e["marks"].is_null());
    }
  }
  auto split = body_of(
      server.post("/assessments/asm_biology_s5/work-groups/auto-split", {{"size", 2}, {"order", "alphabetical"}}));
  // Denise (taken out) and Paul Kagame have no group and no paper of their own.
  ASSERT_EQ(split.size(), 1u);
  EXPECT_EQ(split[0]["members"].size(), 2u);
}

// A pupil who joins a group with a paper of their own: the group hands in
// one paper, so the one the teacher keeps becomes the group's and the other
// goes, whichever of the two it is.
TEST(DemoServerGroups, AJoiningPupilsPaperOrTheGroupsPaperStays) {
  const std::string base = "/assessments/asm_biology_s5/work-groups/wg_biology_1";
  const json members = {"stu_bella_irakoze", "stu_cedric_hakizimana", "stu_denise_uwera", "stu_paul_kagame"};
  for (bool keep_own : {true, false}) {
    SCOPED_TRACE(keep_own ? "the joining pupil's paper stays" : "the group's paper stays");
    TestServer server;
    std::string own = draft_for(server, "asm_biology_s5", "stu_paul_kagame");
    EXPECT_EQ(server.patch(base, {{"studentIds", members}})->status, 409);

    const std::string kept = keep_own ? own : "sub_seed_group1";
    const std::string dropped = keep_own ? "sub_seed_group1" : own;
    auto joined = server.patch(base, {{"studentIds", members}, {"keepSubmissionId", kept}});
    ASSERT_EQ(joined->status, 200) << joined->body;
    EXPECT_EQ(body_of(joined)["members"].size(), 4u);
    EXPECT_EQ(server.get("/gradewise/" + dropped)->status, 404);
    EXPECT_EQ(body_of(server.get("/gradewise/" + kept)).value("workGroupId", json()), "wg_biology_1");
  }
}

// Taking a member out of a group whose paper is in the gradebook needs an
// answer about their score; asked while a joining pupil's paper would replace
// the group's, the refusal changes no paper.
TEST(DemoServerGroups, ARefusedGroupChangeLeavesEveryPaperAsItWas) {
  TestServer server;
  const std::string base = "/assessments/asm_biology_s5/work-groups/wg_biology_1";
  ASSERT_EQ(server.post("/gradewise/sub_seed_group1/apply", json::object())->status, 200);
  std::string own = draft_for(server, "asm_biology_s5", "stu_paul_kagame");
  // Denise leaves as Paul joins.
  const json change = {{"studentIds", {"stu_bella_irakoze", "stu_cedric_hakizimana", "stu_paul_kagame"}},
                       {"keepSubmissionId", own}};

  auto refused = server.patch(base, change);
  EXPECT_EQ(refused->status, 422) << refused->body;
  EXPECT_EQ(body_of(server.get("/gradewise/sub_seed_group1"))["status"], "applied");
  EXPECT_TRUE(body_of(server.get("/gradewise/" + own)).value("workGroupId", json()).is_null());

  json answered = change;
  answered["removedScores"] = "keep";
  auto done = server.patch(base, answered);
  ASSERT_EQ(done->status, 200) << done->body;
  EXPECT_EQ(server.get("/gradewise/sub_seed_group1")->status, 404);
  EXPECT_EQ(body_of(server.get("/gradewise/" + own)).value("workGroupId", json()), "wg_biology_1");
  std::map<std::string, json> marks;
  for (const auto& e : score_entries(server, "/assessments/asm_biology_s5/scores")) marks[e["studentId"]] = e["marks"];
  EXPECT_TRUE(marks["stu_denise_uwera"].is_number());
}

TEST(DemoServerUnassigned, KeepLocateAssign) {
  TestServer server;
  auto kept = server.post(
      "/gradewise/unassigned",
      {{"assessmentId", "asm_chemistry_s6a"},
       {"images",
        {sample_page("chemistry-mock-patrick-niyonzima", 1), sample_page("chemistry-mock-patrick-niyonzima", 2)}},
       {"readName", nullptr},
       {"readCode", ""},
       {"suggestedStudentId", "stu_private_pupil"}});
  ASSERT_EQ(kept->status, 201) << kept->body;
  json paper = body_of(kept);
  EXPECT_TRUE(paper["suggestedStudentId"].is_null());  // not on this roster
  EXPECT_EQ(paper["images"].size(), 2u);
  std::string id = paper["id"];
  EXPECT_EQ(body_of(server.get("/gradewise/unassigned?assessmentId=asm_chemistry_s6a")).size(), 1u);

  EXPECT_EQ(body_of(server.post("/gradewise/unassigned/" + id + "/locate", nullptr))["studentId"],
            "stu_patrick_niyonzima");

  // A pupil with a marked paper refuses pages when only unmarked ones may take them.
  std::string marked = draft_for(server, "asm_chemistry_s6a", "stu_olivier_nshimiyimana");
  server.post("/gradewise/start-batch", {{"ids", {marked}}});
  wait_for_status(server, marked, "graded");
  EXPECT_EQ(server
                .post("/gradewise/unassigned/" + id + "/assign",
                      {{"studentId", "stu_olivier_nshimiyimana"}, {"unmarkedOnly", true}})
                ->status,
            409);
  EXPECT_EQ(server.post("/gradewise/unassigned/" + id + "/assign", {{"studentId", "stu_kevin_manzi"}})->status, 422);

  json assigned = body_of(server.post("/gradewise/unassigned/" + id + "/assign",
                                      {{"studentId", "stu_patrick_niyonzima"}, {"unmarkedOnly", true}}));
  EXPECT_EQ(assigned["status"], "draft");
  EXPECT_EQ(assigned["studentId"], "stu_patrick_niyonzima");
  EXPECT_EQ(assigned["images"].size(), 2u);
  EXPECT_TRUE(body_of(server.get("/gradewise/unassigned?assessmentId=asm_chemistry_s6a")).empty());
  EXPECT_EQ(server.post("/gradewise/unassigned/" + id + "/locate", nullptr)->status, 404);
}

TEST(DemoServerIdentify, SamplePagesByAddressAndAsImages) {
  TestServer server;
  struct Case {
    std::string assessment, paper;
    int page;
    json student;
  };
  for (const Case& c : {Case{"asm_chemistry_s6a", "chemistry-mock-divine-ingabire", 1, "stu_divine_ingabire"},
                        Case{"asm_chemistry_s6a", "chemistry-mock-divine-ingabire", 3, nullptr},
                        Case{"asm_chemistry_s6a", "chemistry-mock-unnamed", 1, nullptr},
                        Case{"asm_physics_s6b", "keza-nadia", 1, "stu_nadia_keza"}}) {
    // By address; the second Physics copy reads names against both classes.
    json read = body_of(
        server.post("/gradewise/identify", {{"assessmentId", c.assessment}, {"image", sample_page(c.paper, c.page)}}));
    EXPECT_EQ(read["studentId"], c.student) << c.paper << " " << c.page;
    // As an uploaded image.
    auto jpeg = server.api().Get(sample_page(c.paper, c.page)["url"].get<std::string>().substr(21).c_str());
    ASSERT_EQ(jpeg->status, 200);
    std::string b64(sodium_base64_ENCODED_LEN(jpeg->body.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(jpeg->body.data()),
                      jpeg->body.size(), sodium_base64_VARIANT_ORIGINAL);
    b64.resize(std::strlen(b64.c_str()));
    json image = {{"data", "data:image/jpeg;base64," + b64}, {"contentType", "image/jpeg"}};
    json uploaded = body_of(server.post("/gradewise/identify", {{"assessmentId", c.assessment}, {"image", image}}));
    EXPECT_EQ(uploaded["studentId"], c.student) << "uploaded " << c.paper << " " << c.page;
    if (c.student.is_string()) {
      EXPECT_GE(uploaded["confidence"].get<double>(), 0.7);
    }
  }
  json cover =
      body_of(server.post("/gradewise/identify", {{"assessmentId", "asm_biology_s5"},
                                                  {"image", sample_page("biology-field-project-group-3", 1)}}));
  EXPECT_EQ(cover["proposedMembers"], json({"stu_irene_kamikazi", "stu_joel_nkurunziza", "stu_linda_uwamahoro"}));
  json junk = body_of(server.post(
      "/gradewise/identify", {{"assessmentId", "asm_chemistry_s6a"},
                              {"image", {{"data", "data:image/jpeg;base64,AAAA"}, {"contentType", "image/jpeg"}}}}));
  EXPECT_TRUE(junk["studentId"].is_null());
  EXPECT_EQ(server
                .post("/gradewise/identify",
                      {{"assessmentId", "asm_chemistry_s6a"}, {"image", {{"url", "http://169.254.169.254/latest"}}}})
                ->status,
            200);
}

TEST(DemoServerInsights, StatisticsAndAnAnalysisThatGoesStale) {
  TestServer server({.pace_ms = 5});
  json insights = body_of(server.get("/gradewise/insights/asm_physics_s6a"));
  EXPECT_EQ(insights["stats"]["markedCount"], 2);
  EXPECT_EQ(insights["stats"]["rosterSize"], 10);
  EXPECT_EQ(insights["stats"]["notMarked"].size(), 8u);
  EXPECT_TRUE(insights["analysis"].is_null());
  EXPECT_EQ(server.post("/gradewise/insights/asm_chemistry_s6a", nullptr)->status, 409);

  EXPECT_EQ(body_of(server.post("/gradewise/insights/asm_physics_s6a", nullptr))["analysis"]["status"], "generating");
  json analysis;
  for (int i = 0; i < 200; ++i) {
    analysis = body_of(server.get("/gradewise/insights/asm_physics_s6a"))["analysis"];
    if (analysis["status"] != "generating") break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(analysis["status"], "generating");
  EXPECT_FALSE(analysis["stale"].get<bool>());
  EXPECT_TRUE(analysis["result"]["nextSteps"].is_array());
  json q0 = body_of(server.get("/gradewise/sub_seed_aline"))["questions"][0];
  server.patch("/gradewise/sub_seed_aline",
               {{"questions", {{{"index", 0}, {"label", q0["label"]}, {"pointsEarned", 0}}}}});
  EXPECT_TRUE(body_of(server.get("/gradewise/insights/asm_physics_s6a"))["analysis"]["stale"].get<bool>());
}

// Reads the insights until the analysis leaves `status`; the last analysis read.
json analysis_after(TestServer& server, const std::string& path, const std::string& status) {
  json analysis;
  for (int i = 0; i < 400; ++i) {
    analysis = body_of(server.get(path))["analysis"];
    if (analysis["status"] != status) break;
    std::this_thread::sleep_for(10ms);
  }
  return analysis;
}

TEST(DemoServerInsights, AnalysisWaitsWhileTheMarkerIsFull) {
  TestServer server({.pace_ms = 5000, .capacity = 1});
  std::string paper = draft_for(server, "asm_physics_s6a", "stu_jean_mugisha");
  ASSERT_EQ(body_of(server.post("/gradewise/" + paper + "/start", nullptr))["submission"]["status"], "grading");

  const std::string path = "/gradewise/insights/asm_physics_s6a";
  EXPECT_EQ(body_of(server.post(path, nullptr))["analysis"]["status"], "waiting");
  EXPECT_EQ(body_of(server.get(path))["analysis"]["status"], "waiting");
  // Room again: the next read finds the analysis being written.
  server.post("/gradewise/" + paper + "/cancel", nullptr);
  EXPECT_EQ(body_of(server.get(path))["analysis"]["status"], "generating");
}

TEST(DemoServerInsights, AFailedRunKeepsThePreviousAnalysis) {
  TestServer server({.pace_ms = 5});
  const std::string path = "/gradewise/insights/asm_physics_s6a";
  server.post(path, nullptr);
  json first = analysis_after(server, path, "generating");
  ASSERT_EQ(first["status"], "ready");

  server.patch("/assessments/asm_physics_s6a", {{"markingNotes", "Units required. [analysis fails]"}});
  EXPECT_EQ(body_of(server.post(path, nullptr))["analysis"]["status"], "generating");
  json failed = analysis_after(server, path, "generating");
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["error"], "The AI service couldn't finish the class analysis. Try again in a few minutes.");
  EXPECT_EQ(failed["result"], first["result"]);
  EXPECT_EQ(failed["generatedAt"], first["generatedAt"]);

  // Trying again without the mark writes a fresh analysis.
  server.patch("/assessments/asm_physics_s6a", {{"markingNotes", nullptr}});
  server.post(path, nullptr);
  json again = analysis_after(server, path, "generating");
  EXPECT_EQ(again["status"], "ready");
  EXPECT_TRUE(again["error"].is_null());
}

TEST(DemoServerStart, RestartKeepsEverything) {
  TestServer server;
  std::string token = server.sign_in();
  json created =
      body_of(server.post("/assessments", {{"id", "asm_01JRESTART0000000000000000"},
                                           {"classId", "cls_s6b"},
                                           {"subjectId", "sub_chemistry"},
                                           {"termId", body_of(server.get("/assessments/asm_physics_s6a"))["termId"]},
                                           {"name", "Titration practical"},
                                           {"maxScore", 25},
                                           {"workMode", "individual"},
                                           {"administeredOn", "2026-11-03"}}));
  ASSERT_EQ(created["name"], "Titration practical");
  std::string paper = draft_for(server, "asm_01JRESTART0000000000000000", "stu_kevin_manzi");
  server.restart();
  auto client = server.api();
  EXPECT_EQ(client.Get("/me", server.headers(token, ""))->status, 200);  // the session survives
  json again = body_of(server.get("/assessments/asm_01JRESTART0000000000000000"));
  EXPECT_EQ(again["name"], "Titration practical");
  EXPECT_EQ(again["administeredOn"], "2026-11-03");
  EXPECT_EQ(body_of(server.get("/gradewise/" + paper))["status"], "draft");
  EXPECT_EQ(body_of(server.get("/assessments?limit=1"))["meta"]["total"], 8);
}

TEST(DemoServerStart, ClearErrorsForABusyPortAndAnUnusableFolder) {
  TestServer running;
  Options o;
  o.data_dir = running.data_dir() / "second";
  o.port = running.port();
  o.jobs_port = 0;
  o.draw_papers_in_background = false;
  auto second = DemoServer::create(o);
  ASSERT_TRUE(second) << second.message();
  auto started = (*second)->start();
  ASSERT_FALSE(started);
  EXPECT_NE(started.message().find(std::to_string(running.port())), std::string::npos);

  std::ofstream(running.data_dir() / "plain-file") << "x";
  o.data_dir = running.data_dir() / "plain-file" / "data";
  auto bad = DemoServer::create(o);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.message().find("data folder"), std::string::npos);
}

}  // namespace
}  // namespace gw::demo::testing
