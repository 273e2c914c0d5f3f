// The queue commands through gradewise-call against a private cupsd with
// virtual printers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include <unistd.h>

#include "print/testing/cupsd.h"

namespace gw::print {
namespace {

// Parsed keeping the order of the fields, which the bridge's contract fixes.
using json = nlohmann::ordered_json;
using testing::PrivateCupsd;
using namespace std::chrono_literals;

struct Answer {
  int exit_code;
  json line;
};

// A command line's start that runs the rest as a user outside the
// scheduler's system group: "nobody" when the tests run as root, otherwise
// the user running them, who already is one.
using RunAs = std::vector<std::string>;
RunAs unprivileged() {
  if (geteuid() != 0) return {};
  return {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

std::vector<std::string> command_line(const RunAs& as, std::initializer_list<std::string> argv) {
  std::vector<std::string> line = as;
  line.insert(line.end(), argv);
  return line;
}

Answer call(const PrivateCupsd& cupsd, const std::string& command, const json& args = json::object(),
            const RunAs& as = {}) {
  auto output = cupsd.run(command_line(as, {GW_CALL_PATH, command, args.dump()}));
  return {output.exit_code, json::parse(output.out, nullptr, false)};
}

std::uint32_t submit(const PrivateCupsd& cupsd, const std::vector<std::string>& options, const RunAs& as = {}) {
  std::vector<std::string> argv = command_line(as, {"lp"});
  argv.insert(argv.end(), options.begin(), options.end());
  argv.emplace_back("/etc/hostname");
  auto out = cupsd.admin(argv);
  EXPECT_TRUE(out) << out.message();
  if (!out) return 0;
  // "request id is office-7 (1 file(s))"
  auto dash = out->rfind('-', out->find(" ("));
  return static_cast<std::uint32_t>(std::stoul(out->substr(dash + 1)));
}

json find_job(const json& jobs, std::uint32_t id) {
  for (const auto& job : jobs) {
    if (job["id"] == id) return job;
  }
  return nullptr;
}

class CupsQueues : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = PrivateCupsd::start();
    ASSERT_TRUE(started) << started.message();
    s_cupsd = std::move(*started);
    const auto out_file = "file://" + (s_cupsd->dir() / "out/job.prn").string();
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {"lpadmin", "-p", "office", "-v", "file:/dev/null", "-E"},
             {"lpadmin", "-p", "tofile", "-v", out_file, "-E"},
             {"lpadmin", "-p", "down", "-v", "file:/dev/null", "-E"},
             {"cupsdisable", "down"},
             {"lpadmin", "-d", "office"},
         }) {
      auto done = s_cupsd->admin(argv);
      ASSERT_TRUE(done) << done.message();
    }
  }
  static void TearDownTestSuite() { s_cupsd.reset(); }

  void SetUp() override {
    if (!s_cupsd) GTEST_FAIL() << "the private scheduler did not start";
  }

  static const PrivateCupsd& cupsd() { return *s_cupsd; }
  static inline std::unique_ptr<PrivateCupsd> s_cupsd;
};

TEST_F(CupsQueues, ListsPrintersWithDefaultOfflineSoftwareAndJobCount) {
  auto held = submit(cupsd(), {"-d", "down"});
  auto answer = call(cupsd(), "print_printers");
  ASSERT_EQ(answer.exit_code, 0) << answer.line.dump();
  const auto& printers = answer.line["result"];

  auto printer = [&](const std::string& name) {
    for (const auto& p : printers) {
      if (p["name"] == name) return p;
    }
    return json(nullptr);
  };
  EXPECT_EQ(printer("office"), json::parse(R"({"name": "office", "default": true, "offline": false,
      "software": true, "problem": null, "jobs": 0})"));
  EXPECT_EQ(printer("down")["offline"], true);
  EXPECT_EQ(printer("down")["default"], false);
  EXPECT_GE(printer("down")["jobs"], 1);
  EXPECT_EQ(printer("tofile")["software"], true);

  ASSERT_EQ(call(cupsd(), "print_cancel", {{"printer", "down"}, {"ids", {held}}}).line["result"], json::array());
}

// The scheduler withholds other users' names from anyone outside its system
// group, as Debian's default policy ships it; without a name a job must
// still read as another user's and never be offered for cancelling.
TEST_F(CupsQueues, ListsAHeldJobAsPausedAndTellsOwnJobsFromOtherUsers) {
  struct Runner {
    const char* who;
    RunAs as;
    json other_owner;
  };
  std::vector<Runner> runners = {{"a user outside the system group", unprivileged(), "another user"}};
  if (geteuid() == 0) runners.push_back({"root, who sees every owner", {}, "bob"});

  for (const auto& runner : runners) {
    SCOPED_TRACE(runner.who);
    auto mine = submit(cupsd(), {"-d", "office", "-H", "hold", "-t", "Marked Papers"}, runner.as);
    auto theirs = submit(cupsd(), {"-d", "office", "-H", "hold", "-U", "bob", "-t", "Bob's notes"});

    auto answer = call(cupsd(), "print_jobs", {{"printer", "office"}}, runner.as);
    ASSERT_EQ(answer.exit_code, 0) << answer.line.dump();
    const auto& jobs = answer.line["result"];
    EXPECT_EQ(find_job(jobs, mine), json({{"id", mine},
                                          {"document", "Marked Papers"},
                                          {"state", "paused"},
                                          {"problem", nullptr},
                                          {"pages", find_job(jobs, mine)["pages"]},
                                          {"owner", nullptr}}));
    EXPECT_EQ(find_job(jobs, theirs)["owner"], runner.other_owner);
    EXPECT_EQ(find_job(jobs, theirs)["state"], "paused");

    // Only the user's own job is cancelled; the other one comes back refused,
    // and an id that has left the queue is ignored.
    auto cancelled = call(cupsd(), "print_cancel", {{"printer", "office"}, {"ids", {theirs, mine, 999999}}}, runner.as);
    ASSERT_EQ(cancelled.exit_code, 0) << cancelled.line.dump();
    EXPECT_EQ(cancelled.line["result"], json::array({theirs}));
    auto after = call(cupsd(), "print_jobs", {{"printer", "office"}}, runner.as).line["result"];
    EXPECT_TRUE(find_job(after, mine).is_null());
    EXPECT_FALSE(find_job(after, theirs).is_null());

    ASSERT_TRUE(cupsd().admin({"cancel", std::to_string(theirs)}));
  }
}

TEST_F(CupsQueues, RestartReleasesAHeldJobWhichThenPrints) {
  auto held = submit(cupsd(), {"-d", "tofile", "-H", "hold"});
  auto restarted = call(cupsd(), "print_restart", {{"printer", "tofile"}, {"ids", {held}}});
  ASSERT_EQ(restarted.exit_code, 0) << restarted.line.dump();
  EXPECT_EQ(restarted.line["result"], json::array());

  bool gone = false;
  for (int attempt = 0; attempt < 100 && !gone; ++attempt) {
    gone = find_job(call(cupsd(), "print_jobs", {{"printer", "tofile"}}).line["result"], held).is_null();
    if (!gone) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(gone);

  // The finished job has left the queue: restarting it is ignored.
  EXPECT_EQ(call(cupsd(), "print_restart", {{"printer", "tofile"}, {"ids", {held}}}).line["result"], json::array());
}

TEST_F(CupsQueues, UnknownOrMalformedPrinterNamesFailWithTheQueueMessage) {
  for (const char* name : {"nowhere", "../admin", "office/../../jobs"}) {
    for (const char* command : {"print_jobs", "print_cancel"}) {
      json args = {{"printer", name}, {"ids", json::array()}};
      auto answer = call(cupsd(), command, args);
      EXPECT_EQ(answer.exit_code, 1) << name;
      EXPECT_THAT(answer.line["error"].get<std::string>(), ::testing::StartsWith("Couldn't read the printer's queue: "))
          << name;
    }
  }
}

TEST(CupsNoPrinters, ListsNothingWithoutFailing) {
  auto cupsd = PrivateCupsd::start();
  ASSERT_TRUE(cupsd) << cupsd.message();
  auto answer = call(**cupsd, "print_printers");
  EXPECT_EQ(answer.exit_code, 0) << answer.line.dump();
  EXPECT_EQ(answer.line["result"], json::array());
}

TEST(CupsUnreachable, ListingFailsWithTheSystemText) {
  auto cupsd = PrivateCupsd::start();
  ASSERT_TRUE(cupsd) << cupsd.message();
  // A scheduler that has gone away: nobody answers on its socket.
  auto gone = PrivateCupsd::start();
  ASSERT_TRUE(gone);
  auto socket = (*gone)->server();
  gone->reset();
  auto answer = (*cupsd)->run({"env", "CUPS_SERVER=" + socket, GW_CALL_PATH, "print_printers"});
  EXPECT_EQ(answer.exit_code, 1);
  EXPECT_THAT(json::parse(answer.out)["error"].get<std::string>(),
              ::testing::StartsWith("Couldn't list the printers: "));
}

}  // namespace
}  // namespace gw::print
