#include "print/ipp_status.h"

#include <gtest/gtest.h>

#include "print/queue_rules.h"

namespace gw::print::ipp {
namespace {

using namespace bits;

TEST(IppPortName, FileAndNullDevicesReadAsSoftwarePorts) {
  const struct {
    const char* uri;
    const char* port;
    bool software;
  } cases[] = {
      {"file:/dev/null", "NUL:", true},
      {"file:///dev/null", "NUL:", true},
      {"file:///var/spool/out.prn", "FILE:", true},
      {"cups-pdf:/", "cups-pdf:/", true},
      {"ipp://printer.local:631/ipp/print", "ipp://printer.local:631/ipp/print", false},
      {"usb://HP/LaserJet?serial=1", "usb://HP/LaserJet?serial=1", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(port_name(c.uri), c.port) << c.uri;
    EXPECT_EQ(is_software_port(port_name(c.uri)), c.software) << c.uri;
  }
}

TEST(IppPrinterRecord, StatesAndReasonsBecomeStatusBits) {
  const struct {
    int state;
    std::vector<std::string> reasons;
    bool accepting;
    bool offline;
    std::optional<PrinterProblem> problem;
  } cases[] = {
      {3, {"none"}, true, false, std::nullopt},
      {5, {"paused"}, true, true, std::nullopt},
      {3, {"offline-report"}, true, true, std::nullopt},
      {3, {}, false, true, std::nullopt},
      {4, {"media-jam-error", "media-empty-error"}, true, false, PrinterProblem::PaperJam},
      {4, {"media-needed-warning"}, true, false, PrinterProblem::PaperOut},
      {4, {"toner-empty-error"}, true, false, PrinterProblem::Attention},
      {4, {"cover-open"}, true, false, PrinterProblem::Attention},
      {4, {"output-area-full-warning"}, true, false, PrinterProblem::Attention},
      {4, {"marker-supply-empty-warning"}, true, false, PrinterProblem::Attention},
      {4, {"fuser-over-temp-error"}, true, false, PrinterProblem::Attention},
      {4, {"toner-low-warning", "media-empty-report"}, true, false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto record = to_printer_record(
        {.name = "p", .state = c.state, .state_reasons = c.reasons, .accepting_jobs = c.accepting, .queued_jobs = 2});
    SCOPED_TRACE(c.reasons.empty() ? "no reasons" : c.reasons.front());
    EXPECT_EQ(is_offline(record), c.offline);
    EXPECT_EQ(printer_problem(record.status), c.problem);
    EXPECT_EQ(record.jobs, 2u);
  }
}

TEST(IppJobRecord, StatesAndReasonsBecomeStatusBits) {
  const struct {
    JobState state;
    std::vector<std::string> reasons;
    bool finished;
    print::JobState shown;
    std::optional<PrinterProblem> problem;
  } cases[] = {
      {JobState::Pending, {"none"}, false, print::JobState::Waiting, std::nullopt},
      {JobState::Pending, {"job-incoming"}, false, print::JobState::Sending, std::nullopt},
      {JobState::Held, {"job-hold-until-specified"}, false, print::JobState::Paused, std::nullopt},
      {JobState::Processing, {"job-printing"}, false, print::JobState::Printing, std::nullopt},
      {JobState::Processing, {"processing-to-stop-point"}, false, print::JobState::Cancelling, std::nullopt},
      {JobState::Processing, {"media-empty-error"}, false, print::JobState::Printing, PrinterProblem::PaperOut},
      {JobState::Stopped, {"document-format-error"}, false, print::JobState::Paused, PrinterProblem::Attention},
      {JobState::Canceled, {"job-canceled-by-user"}, true, print::JobState::Cancelling, std::nullopt},
      {JobState::Aborted, {}, true, print::JobState::Waiting, PrinterProblem::Attention},
      {JobState::Completed, {"job-completed-successfully"}, true, print::JobState::Waiting, std::nullopt},
  };
  for (const auto& c : cases) {
    auto record = to_job_record({.id = 4,
                                 .name = "",
                                 .user_name = "ann",
                                 .state = static_cast<int>(c.state),
                                 .state_reasons = c.reasons,
                                 .impressions = 3,
                                 .impressions_completed = 1},
                                2);
    SCOPED_TRACE(static_cast<int>(c.state));
    EXPECT_EQ(is_finished(record), c.finished);
    EXPECT_EQ(job_state(record.status), c.shown);
    EXPECT_EQ(job_problem(record.status), c.problem);
    EXPECT_FALSE(record.document);
    EXPECT_EQ(record.position, 2u);
  }
}

}  // namespace
}  // namespace gw::print::ipp
