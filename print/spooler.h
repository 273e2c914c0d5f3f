// The print spooler as the printing commands see it: printer and job records
// carrying the Windows spooler's status bits, and the few operations the
// commands need. The rules that turn these records into what the page sees
// are written once against this interface; each platform fills the records
// from its own spooler (spooler_cups.cpp here), and tests script them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace gw::print {

// Windows spooler bits, by their Windows names, so that records from any
// platform speak the same language.
namespace bits {
inline constexpr std::uint32_t kPrinterAttributeWorkOffline = 0x400;

inline constexpr std::uint32_t kPrinterStatusPaused = 0x1;
inline constexpr std::uint32_t kPrinterStatusError = 0x2;
inline constexpr std::uint32_t kPrinterStatusPaperJam = 0x8;
inline constexpr std::uint32_t kPrinterStatusPaperOut = 0x10;
inline constexpr std::uint32_t kPrinterStatusManualFeed = 0x20;
inline constexpr std::uint32_t kPrinterStatusPaperProblem = 0x40;
inline constexpr std::uint32_t kPrinterStatusOffline = 0x80;
inline constexpr std::uint32_t kPrinterStatusOutputBinFull = 0x800;
inline constexpr std::uint32_t kPrinterStatusNotAvailable = 0x1000;
inline constexpr std::uint32_t kPrinterStatusNoToner = 0x40000;
inline constexpr std::uint32_t kPrinterStatusUserIntervention = 0x100000;
inline constexpr std::uint32_t kPrinterStatusDoorOpen = 0x400000;

inline constexpr std::uint32_t kJobStatusPaused = 0x1;
inline constexpr std::uint32_t kJobStatusError = 0x2;
inline constexpr std::uint32_t kJobStatusDeleting = 0x4;
inline constexpr std::uint32_t kJobStatusSpooling = 0x8;
inline constexpr std::uint32_t kJobStatusPrinting = 0x10;
inline constexpr std::uint32_t kJobStatusPaperOut = 0x40;
inline constexpr std::uint32_t kJobStatusPrinted = 0x80;
inline constexpr std::uint32_t kJobStatusDeleted = 0x100;
inline constexpr std::uint32_t kJobStatusUserIntervention = 0x400;
inline constexpr std::uint32_t kJobStatusComplete = 0x1000;
}  // namespace bits

// One printer's detailed record (PRINTER_INFO_2 on Windows).
struct PrinterRecord {
  std::string name;
  std::string port_name;  // empty when the spooler gives none
  std::uint32_t attributes = 0;
  std::uint32_t status = 0;
  std::uint32_t jobs = 0;
};

// Whose job a record is. Windows always names a job's user, so the names
// decide there; a spooler that may withhold other users' names (CUPS under
// its default job privacy) says itself which jobs are the user's own.
enum class JobOwnership { ByName, CurrentUser, OtherUser };

// One job of a queue (JOB_INFO_1 on Windows).
struct JobRecord {
  std::uint32_t id = 0;
  std::optional<std::string> document;
  std::optional<std::string> user_name;
  JobOwnership ownership = JobOwnership::ByName;
  std::uint32_t status = 0;
  std::uint32_t position = 0;
  std::uint32_t total_pages = 0;
  std::uint32_t pages_printed = 0;
};

enum class JobControl { Delete, Restart };

// An open printer. Lives within one command call.
class SpoolerQueue {
 public:
  virtual ~SpoolerQueue() = default;
  // Every job the spooler lists for the printer, in the spooler's order.
  // Failures carry the system's error text.
  virtual Result<std::vector<JobRecord>> jobs() = 0;
  // Failures carry the system's error text; the job is then refused.
  virtual Result<void> control(std::uint32_t job_id, JobControl command) = 0;
  // Gives a job of the user's a new document name. Failures carry the
  // system's error text.
  virtual Result<void> rename(std::uint32_t job_id, const std::string& document) = 0;
};

class Spooler {
 public:
  virtual ~Spooler() = default;
  // nullopt when there is no default printer or it cannot be read.
  virtual std::optional<std::string> default_printer() = 0;
  // Detailed records of the printers on this computer, not of connections
  // to other computers' printers.
  virtual Result<std::vector<PrinterRecord>> local_printers() = 0;
  // The names of every printer, local ones and connections, in the
  // spooler's order.
  virtual Result<std::vector<std::string>> printer_names() = 0;
  // nullopt when the user's name cannot be read.
  virtual std::optional<std::string> current_user() = 0;
  virtual Result<std::unique_ptr<SpoolerQueue>> open(const std::string& printer) = 0;
};

// The spooler of this computer (CUPS on Linux).
std::unique_ptr<Spooler> make_system_spooler();

}  // namespace gw::print
