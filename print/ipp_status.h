// How CUPS's IPP printer and job states become the Windows-style spooler
// records that the queue rules read. Kept apart from the IPP calls so the
// mapping can be checked without a scheduler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "print/spooler.h"

namespace gw::print::ipp {

// IPP "printer-state" and "job-state" values (RFC 8011).
enum class PrinterState { Idle = 3, Processing = 4, Stopped = 5 };
enum class JobState { Pending = 3, Held = 4, Processing = 5, Stopped = 6, Canceled = 7, Aborted = 8, Completed = 9 };

struct PrinterAttributes {
  std::string name;
  std::string device_uri;
  int state = static_cast<int>(PrinterState::Idle);
  std::vector<std::string> state_reasons;
  bool accepting_jobs = true;
  std::uint32_t queued_jobs = 0;
};

struct JobAttributes {
  std::uint32_t id = 0;
  std::string name;
  std::string user_name;  // empty when the scheduler keeps it private
  // The scheduler lists the job among the requesting user's own (my-jobs).
  bool mine = false;
  int state = static_cast<int>(JobState::Pending);
  std::vector<std::string> state_reasons;
  std::uint32_t impressions = 0;
  std::uint32_t impressions_completed = 0;
};

// The port name a device URI stands for: "NUL:" for the null device, "FILE:"
// for other files, otherwise the URI itself (so "cups-pdf:/" reads as a PDF
// port).
[[nodiscard]] std::string port_name(std::string_view device_uri);

// Position is the job's place in the scheduler's answer, counted from 1.
[[nodiscard]] PrinterRecord to_printer_record(const PrinterAttributes& printer);
[[nodiscard]] JobRecord to_job_record(const JobAttributes& job, std::uint32_t position);

}  // namespace gw::print::ipp
