// The rules behind the printer list and the queue commands: which printers are
// software printers, which fault a printer or job shows, which jobs the page
// sees and whose they are, and which jobs a user may cancel or restart. They
// work on spooler records (spooler.h), so every platform shares them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "print/spooler.h"

namespace gw::print {

inline constexpr const char* kListPrintersFailed = "Couldn't list the printers: ";
inline constexpr const char* kReadQueueFailed = "Couldn't read the printer's queue: ";
// The owner of another user's job whose name the spooler keeps private.
inline constexpr const char* kWithheldOwner = "another user";

enum class PrinterProblem { PaperJam, PaperOut, Attention };
enum class JobState { Sending, Waiting, Printing, Paused, Cancelling };

struct Printer {
  std::string name;
  bool is_default = false;
  bool offline = false;
  bool software = false;
  std::optional<PrinterProblem> problem;
  std::uint32_t jobs = 0;
};

struct SpoolJob {
  std::uint32_t id = 0;
  std::string document;
  JobState state = JobState::Waiting;
  std::optional<PrinterProblem> problem;  // never PaperJam
  std::uint32_t pages = 0;
  std::optional<std::string> owner;  // nullopt: the current user's own job
};

[[nodiscard]] bool is_software_port(std::string_view port_name);
[[nodiscard]] bool is_offline(const PrinterRecord& record);
[[nodiscard]] std::optional<PrinterProblem> printer_problem(std::uint32_t status);
[[nodiscard]] bool is_finished(const JobRecord& record);
[[nodiscard]] JobState job_state(std::uint32_t status);
[[nodiscard]] std::optional<PrinterProblem> job_problem(std::uint32_t status);
// True when both names are the same after full Unicode lower-casing.
[[nodiscard]] bool same_user(std::string_view a, std::string_view b);

[[nodiscard]] Result<std::vector<Printer>> list_printers(Spooler& spooler);
[[nodiscard]] Result<std::vector<SpoolJob>> list_jobs(Spooler& spooler, const std::string& printer);
// Cancels or restarts the current user's jobs among `ids`; answers the ids it
// refused, in queue order.
[[nodiscard]] Result<std::vector<std::uint32_t>> control_jobs(Spooler& spooler, const std::string& printer,
                                                              const std::vector<std::uint32_t>& ids,
                                                              JobControl command);

void to_json(nlohmann::ordered_json& json, const Printer& printer);
void to_json(nlohmann::ordered_json& json, const SpoolJob& job);

}  // namespace gw::print
