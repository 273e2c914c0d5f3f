#include "print/queue_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "print/testing/scripted_spooler.h"

namespace gw::print {
namespace {

using namespace bits;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ScriptedSpooler;

TEST(SoftwarePort, FollowsThePortNameRule) {
  const struct {
    const char* port;
    bool software;
  } cases[] = {
      {"PORTPROMPT:", true},
      {"nul:", true},
      {"FILE:", true},
      {"SHRFAX:", true},
      {"Microsoft.Office.OneNote_16:", true},
      {"ONENOTE-2", true},
      {"C:\\out\\report.PDF", true},
      {"XPSPort:", true},
      {"LPT1:", false},
      {"USB001", false},
      {"FILE:extra", false},  // the exact names must match whole
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_software_port(c.port), c.software) << c.port;
}

TEST(PrinterProblem, FirstMatchWins) {
  const struct {
    std::uint32_t status;
    std::optional<PrinterProblem> problem;
  } cases[] = {
      {kPrinterStatusPaperJam | kPrinterStatusPaperOut, PrinterProblem::PaperJam},
      {kPrinterStatusPaperOut | kPrinterStatusDoorOpen, PrinterProblem::PaperOut},
      {kPrinterStatusNoToner, PrinterProblem::Attention},
      {kPrinterStatusManualFeed, PrinterProblem::Attention},
      {kPrinterStatusUserIntervention, PrinterProblem::Attention},
      {kPrinterStatusOffline | kPrinterStatusPaused, std::nullopt},
      {0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(printer_problem(c.status), c.problem) << std::hex << c.status;
}

TEST(Offline, WorkOfflineAttributeOrOfflineOrUnavailableStatus) {
  EXPECT_TRUE(is_offline({.attributes = kPrinterAttributeWorkOffline}));
  EXPECT_TRUE(is_offline({.status = kPrinterStatusOffline}));
  EXPECT_TRUE(is_offline({.status = kPrinterStatusNotAvailable}));
  EXPECT_FALSE(is_offline({.status = kPrinterStatusPaused | kPrinterStatusPaperJam}));
}

TEST(JobStateAndProblem, FirstMatchWins) {
  const struct {
    std::uint32_t status;
    JobState state;
    std::optional<PrinterProblem> problem;
  } cases[] = {
      {kJobStatusDeleting | kJobStatusPaused, JobState::Cancelling, std::nullopt},
      {kJobStatusPaused | kJobStatusSpooling, JobState::Paused, std::nullopt},
      {kJobStatusSpooling | kJobStatusPrinting, JobState::Sending, std::nullopt},
      {kJobStatusPrinting | kJobStatusPaperOut | kJobStatusError, JobState::Printing, PrinterProblem::PaperOut},
      {kJobStatusUserIntervention, JobState::Waiting, PrinterProblem::Attention},
      {kJobStatusError, JobState::Waiting, PrinterProblem::Attention},
      {0, JobState::Waiting, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(job_state(c.status), c.state) << std::hex << c.status;
    EXPECT_EQ(job_problem(c.status), c.problem) << std::hex << c.status;
  }
}

TEST(SameUser, ComparesAfterFullUnicodeLowerCasing) {
  EXPECT_TRUE(same_user("ANN.SMITH", "ann.smith"));
  EXPECT_TRUE(same_user("ÉLODIE", "élodie"));
  EXPECT_TRUE(same_user("ΣΟΦΊΑ", "σοφία"));
  EXPECT_TRUE(same_user("ΟΔΥΣΣΕΑΣ", "οδυσσεας"));  // the last sigma takes its final form
  EXPECT_TRUE(same_user("İLKER", "i̇lker"));
  EXPECT_TRUE(same_user("STRASSE", "strasse"));
  EXPECT_FALSE(same_user("ann", "anna"));
}

// The page reads records field by field, but the fields also travel in the
// order the bridge's contract gives them.
TEST(WireForm, PrintersAndJobsKeepTheirFieldOrder) {
  const Printer printer{.name = "office",
                        .is_default = true,
                        .offline = false,
                        .software = false,
                        .problem = PrinterProblem::PaperOut,
                        .jobs = 2};
  EXPECT_EQ(nlohmann::ordered_json(printer).dump(),
            R"({"name":"office","default":true,"offline":false,"software":false,"problem":"paperOut","jobs":2})");
  const SpoolJob job{.id = 7,
                     .document = "Results",
                     .state = JobState::Paused,
                     .problem = std::nullopt,
                     .pages = 3,
                     .owner = "mwangi"};
  EXPECT_EQ(nlohmann::ordered_json(job).dump(),
            R"({"id":7,"document":"Results","state":"paused","problem":null,"pages":3,"owner":"mwangi"})");
}

TEST(ListPrinters, MapsDetailedRecordsAndListsConnectionsWithDefaults) {
  ScriptedSpooler spooler;
  spooler.default_name = "Office";
  spooler.records = std::vector<PrinterRecord>{
      {.name = "Microsoft Print to PDF", .port_name = "PORTPROMPT:"},
      {.name = "Office", .port_name = "LPT1:", .status = kPrinterStatusPaperJam | kPrinterStatusPaperOut, .jobs = 3},
      {.name = "Stopped", .port_name = "USB001", .attributes = kPrinterAttributeWorkOffline},
      {.name = "", .port_name = "LPT2:"},
  };
  spooler.names = std::vector<std::string>{"Office", "\\\\server\\Hall", "", "Microsoft Print to PDF", "Stopped"};

  auto printers = list_printers(spooler);
  ASSERT_TRUE(printers) << printers.message();
  EXPECT_EQ(nlohmann::ordered_json(*printers), nlohmann::ordered_json::parse(R"([
    {"name": "Office", "default": true, "offline": false, "software": false, "problem": "paperJam", "jobs": 3},
    {"name": "\\\\server\\Hall", "default": false, "offline": false, "software": false, "problem": null, "jobs": 0},
    {"name": "Microsoft Print to PDF", "default": false, "offline": false, "software": true, "problem": null,
     "jobs": 0},
    {"name": "Stopped", "default": false, "offline": true, "software": false, "problem": null, "jobs": 0}
  ])"));
}

TEST(ListPrinters, DegradesWithoutDetailsOrDefaultAndFailsWithoutNames) {
  ScriptedSpooler spooler;
  spooler.records = fail("The RPC server is unavailable. (1722)");
  spooler.names = std::vector<std::string>{"Office"};
  auto printers = list_printers(spooler);
  ASSERT_TRUE(printers);
  ASSERT_EQ(printers->size(), 1u);
  EXPECT_FALSE((*printers)[0].is_default);
  EXPECT_FALSE((*printers)[0].problem);

  spooler.names = std::vector<std::string>{};
  EXPECT_THAT(*list_printers(spooler), IsEmpty());

  spooler.names = fail("The RPC server is unavailable. (1722)");
  auto failed = list_printers(spooler);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.message(), "Couldn't list the printers: The RPC server is unavailable. (1722)");
}

ScriptedSpooler spooler_with_queue(std::vector<JobRecord> jobs) {
  ScriptedSpooler spooler;
  spooler.user = "Ann";
  spooler.queues["Office"].jobs = std::move(jobs);
  return spooler;
}

TEST(ListJobs, HidesFinishedJobsOrdersByPositionAndNamesOtherOwners) {
  auto spooler = spooler_with_queue({
      {.id = 7, .document = "Late", .user_name = "ann", .position = 3, .total_pages = 2, .pages_printed = 5},
      {.id = 5, .document = "Done", .user_name = "ann", .status = kJobStatusPrinted, .position = 1},
      {.id = 6, .document = "Gone", .user_name = "ann", .status = kJobStatusDeleted, .position = 1},
      {.id = 8, .document = "Complete", .user_name = "ann", .status = kJobStatusComplete, .position = 1},
      {.id = 3,
       .document = std::nullopt,
       .user_name = "Bob",
       .status = kJobStatusPrinting,
       .position = 1,
       .total_pages = 4,
       .pages_printed = 1},
      {.id = 4, .document = "Same place", .user_name = "", .position = 1},
      {.id = 9,
       .document = "Paused",
       .user_name = std::nullopt,
       .status = kJobStatusPaused | kJobStatusSpooling,
       .position = 2},
  });

  auto jobs = list_jobs(spooler, "Office");
  ASSERT_TRUE(jobs) << jobs.message();
  EXPECT_EQ(nlohmann::ordered_json(*jobs), nlohmann::ordered_json::parse(R"([
    {"id": 3, "document": "", "state": "printing", "problem": null, "pages": 4, "owner": "Bob"},
    {"id": 4, "document": "Same place", "state": "waiting", "problem": null, "pages": 0, "owner": null},
    {"id": 9, "document": "Paused", "state": "paused", "problem": null, "pages": 0, "owner": null},
    {"id": 7, "document": "Late", "state": "waiting", "problem": null, "pages": 5, "owner": null}
  ])"));
}

TEST(ListJobs, UnknownCurrentUserMakesEveryOwnerNull) {
  auto spooler = spooler_with_queue({{.id = 1, .user_name = "Bob"}});
  spooler.user = std::nullopt;
  auto jobs = list_jobs(spooler, "Office");
  ASSERT_TRUE(jobs);
  EXPECT_FALSE((*jobs)[0].owner);
}

// A spooler that withholds other users' names says itself whose each job is;
// its word holds even where the names alone would read otherwise, and with
// or without the current user's name.
TEST(ListJobs, TheSpoolersOwnWordOnOwnershipBeatsTheNames) {
  for (const std::optional<std::string>& user : {std::optional<std::string>("Ann"), std::optional<std::string>()}) {
    SCOPED_TRACE(user.value_or("no user name"));
    auto spooler = spooler_with_queue({
        {.id = 1, .user_name = std::nullopt, .ownership = JobOwnership::OtherUser, .position = 1},
        {.id = 2, .user_name = "", .ownership = JobOwnership::OtherUser, .position = 2},
        {.id = 3, .user_name = "bob", .ownership = JobOwnership::OtherUser, .position = 3},
        {.id = 4, .user_name = "ann", .ownership = JobOwnership::OtherUser, .position = 4},
        {.id = 5, .user_name = std::nullopt, .ownership = JobOwnership::CurrentUser, .position = 5},
        {.id = 6, .user_name = "ann", .ownership = JobOwnership::CurrentUser, .position = 6},
    });
    spooler.user = user;

    auto jobs = list_jobs(spooler, "Office");
    ASSERT_TRUE(jobs) << jobs.message();
    std::vector<nlohmann::ordered_json> owners;
    for (const auto& job : *jobs) owners.push_back(nlohmann::ordered_json(job)["owner"]);
    EXPECT_THAT(owners, ElementsAre("another user", "another user", "bob", "ann", nullptr, nullptr));

    auto refused = control_jobs(spooler, "Office", {1, 2, 3, 4, 5, 6}, JobControl::Delete);
    ASSERT_TRUE(refused) << refused.message();
    EXPECT_THAT(*refused, ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(spooler.sent, ElementsAre(std::pair{5u, JobControl::Delete}, std::pair{6u, JobControl::Delete}));
  }
}

TEST(ListJobs, ReportsSpoolerFailuresWithTheQueuePrefix) {
  ScriptedSpooler spooler;
  auto missing = list_jobs(spooler, "Nowhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "Couldn't read the printer's queue: The printer name is invalid. (1801)");

  spooler.queues["Office"].jobs = fail("Access is denied. (5)");
  auto denied = list_jobs(spooler, "Office");
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.message(), "Couldn't read the printer's queue: Access is denied. (5)");
}

TEST(ControlJobs, TouchesOnlyTheUsersOwnJobsAndReportsRefusalsInQueueOrder) {
  auto spooler = spooler_with_queue({
      {.id = 20, .user_name = "ANN", .position = 4},
      {.id = 11, .user_name = "Bob", .position = 2},
      {.id = 12, .user_name = "ann", .status = kJobStatusDeleting, .position = 3},
      {.id = 13, .user_name = "ann", .position = 1},
      {.id = 14, .user_name = "ann", .position = 5},
  });
  spooler.queues["Office"].refuses = {20};

  // 99 has already left the queue; 14 is not asked for.
  auto refused = control_jobs(spooler, "Office", {99, 20, 12, 11, 13}, JobControl::Delete);
  ASSERT_TRUE(refused) << refused.message();
  EXPECT_THAT(*refused, ElementsAre(11, 20));
  EXPECT_THAT(spooler.sent, ElementsAre(std::pair{13u, JobControl::Delete}, std::pair{20u, JobControl::Delete}));
}

TEST(ControlJobs, RestartSendsTheRestartCommandAndFailsLikeTheQueueRead) {
  auto spooler = spooler_with_queue({{.id = 2, .user_name = "Ann"}});
  auto refused = control_jobs(spooler, "Office", {2}, JobControl::Restart);
  ASSERT_TRUE(refused);
  EXPECT_THAT(*refused, IsEmpty());
  EXPECT_THAT(spooler.sent, ElementsAre(std::pair{2u, JobControl::Restart}));

  auto missing = control_jobs(spooler, "Nowhere", {2}, JobControl::Restart);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "Couldn't read the printer's queue: The printer name is invalid. (1801)");
}

}  // namespace
}  // namespace gw::print
