#include "print/ipp_status.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace gw::print::ipp {
namespace {

using namespace bits;

// A state reason may carry a severity suffix (RFC 8011 5.4.12). "-report"
// reasons are informational and raise no fault; the keyword without its
// suffix is what the tables below match.
struct Reason {
  std::string_view keyword;
  bool is_error = false;
  bool is_report = false;
};

Reason split_reason(std::string_view reason) {
  for (auto [suffix, error, report] :
       {std::tuple{std::string_view("-error"), true, false}, std::tuple{std::string_view("-warning"), false, false},
        std::tuple{std::string_view("-report"), false, true}}) {
    if (reason.size() > suffix.size() && reason.ends_with(suffix)) {
      return {reason.substr(0, reason.size() - suffix.size()), error, report};
    }
  }
  return {reason};
}

bool starts_with_any(std::string_view keyword, std::initializer_list<std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view prefix) { return keyword.starts_with(prefix); });
}

// Printer reasons → Windows printer status bits:
//   offline, offline-report, shutdown, paused     → PRINTER_STATUS_OFFLINE
//   media-jam                                     → PRINTER_STATUS_PAPER_JAM
//   media-empty, media-needed (and -tray forms)   → PRINTER_STATUS_PAPER_OUT
//   toner-empty, marker-supply-empty,
//   marker-waste-full                             → PRINTER_STATUS_NO_TONER
//   door-open, cover-open, interlock-open         → PRINTER_STATUS_DOOR_OPEN
//   output-area-full, output-tray-missing         → PRINTER_STATUS_OUTPUT_BIN_FULL
//   any other reason with the "-error" suffix     → PRINTER_STATUS_ERROR
std::uint32_t printer_reason_bits(std::string_view reason) {
  const auto [keyword, is_error, is_report] = split_reason(reason);
  // CUPS reports a printer that says it is offline as "offline-report".
  if (keyword == "offline" || keyword == "shutdown" || keyword == "paused") return kPrinterStatusOffline;
  if (is_report) return 0;
  if (keyword == "media-jam") return kPrinterStatusPaperJam;
  if (starts_with_any(keyword, {"media-empty", "media-needed"})) return kPrinterStatusPaperOut;
  if (keyword == "toner-empty" || keyword == "marker-supply-empty" || keyword == "marker-waste-full") {
    return kPrinterStatusNoToner;
  }
  if (keyword == "door-open" || keyword == "cover-open" || keyword == "interlock-open") return kPrinterStatusDoorOpen;
  if (keyword == "output-area-full" || keyword == "output-tray-missing") return kPrinterStatusOutputBinFull;
  if (is_error) return kPrinterStatusError;
  return 0;
}

// Job reasons → Windows job status bits:
//   job-incoming                                  → JOB_STATUS_SPOOLING
//   processing-to-stop-point, job-canceled-*      → JOB_STATUS_DELETING
//   media-empty, media-needed                     → JOB_STATUS_PAPEROUT
//   any reason with the "-error" suffix           → JOB_STATUS_ERROR
std::uint32_t job_reason_bits(std::string_view reason) {
  const auto [keyword, is_error, is_report] = split_reason(reason);
  if (is_report) return 0;
  if (keyword == "job-incoming") return kJobStatusSpooling;
  if (keyword == "processing-to-stop-point" || keyword.starts_with("job-canceled-")) return kJobStatusDeleting;
  if (starts_with_any(keyword, {"media-empty", "media-needed"})) return kJobStatusPaperOut;
  if (is_error) return kJobStatusError;
  return 0;
}

}  // namespace

std::string port_name(std::string_view device_uri) {
  if (device_uri.starts_with("file:")) {
    std::string_view path = device_uri.substr(5);
    while (path.starts_with("//")) path.remove_prefix(1);
    return path == "/dev/null" ? "NUL:" : "FILE:";
  }
  return std::string(device_uri);
}

// Printer record:
//   name         ← printer-name
//   port name    ← device-uri through port_name()
//   attributes   ← PRINTER_ATTRIBUTE_WORK_OFFLINE when printer-is-accepting-jobs
//                  is false (the queue refuses new jobs, as a printer set to work
//                  offline keeps them from the device)
//   status       ← printer-state stopped → PRINTER_STATUS_OFFLINE, plus the
//                  printer-state-reasons table above
//   jobs         ← queued-job-count
PrinterRecord to_printer_record(const PrinterAttributes& printer) {
  PrinterRecord record{
      .name = printer.name,
      .port_name = port_name(printer.device_uri),
      .attributes = printer.accepting_jobs ? 0u : kPrinterAttributeWorkOffline,
      .status = printer.state == static_cast<int>(PrinterState::Stopped) ? kPrinterStatusOffline : 0u,
      .jobs = printer.queued_jobs,
  };
  for (const auto& reason : printer.state_reasons) record.status |= printer_reason_bits(reason);
  return record;
}

// Job record:
//   id           ← job-id
//   document     ← job-name (absent when empty)
//   user name    ← job-originating-user-name (absent when empty)
//   ownership    ← the current user's when the scheduler lists it among the
//                  user's own jobs, another user's otherwise: under CUPS's
//                  default job privacy other users' names are withheld, so
//                  the names cannot tell
//   status       ← job-state: pending → none (waiting), held → JOB_STATUS_PAUSED,
//                  processing → JOB_STATUS_PRINTING, stopped → JOB_STATUS_PAUSED,
//                  canceled → JOB_STATUS_DELETED, aborted → JOB_STATUS_DELETED |
//                  JOB_STATUS_ERROR, completed → JOB_STATUS_PRINTED |
//                  JOB_STATUS_COMPLETE; plus the job-state-reasons table above
//   position     ← place in the scheduler's answer
//   total pages  ← job-impressions
//   printed      ← job-impressions-completed
JobRecord to_job_record(const JobAttributes& job, std::uint32_t position) {
  std::uint32_t status = 0;
  switch (static_cast<JobState>(job.state)) {
    case JobState::Pending:
      break;
    case JobState::Held:
      status = kJobStatusPaused;
      break;
    case JobState::Processing:
      status = kJobStatusPrinting;
      break;
    case JobState::Stopped:
      status = kJobStatusPaused;
      break;
    case JobState::Canceled:
      status = kJobStatusDeleted;
      break;
    case JobState::Aborted:
      status = kJobStatusDeleted | kJobStatusError;
      break;
    case JobState::Completed:
      status = kJobStatusPrinted | kJobStatusComplete;
      break;
  }
  for (const auto& reason : job.state_reasons) status |= job_reason_bits(reason);
  return JobRecord{
      .id = job.id,
      .document = job.name.empty() ? std::nullopt : std::optional(job.name),
      .user_name = job.user_name.empty() ? std::nullopt : std::optional(job.user_name),
      .ownership = job.mine ? JobOwnership::CurrentUser : JobOwnership::OtherUser,
      .status = status,
      .position = position,
      .total_pages = job.impressions,
      .pages_printed = job.impressions_completed,
  };
}

}  // namespace gw::print::ipp
