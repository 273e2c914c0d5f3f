#include "print/queue_rules.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>

#include "base/text.h"

namespace gw::print {
namespace {

using namespace bits;

constexpr std::uint32_t kAttentionMask = kPrinterStatusError | kPrinterStatusManualFeed | kPrinterStatusPaperProblem |
                                         kPrinterStatusOutputBinFull | kPrinterStatusNoToner |
                                         kPrinterStatusUserIntervention | kPrinterStatusDoorOpen;
static_assert(kAttentionMask == 0x540862);

// Full Unicode lower-casing, the same in every locale (GLib's own lower-casing
// follows Turkish and Lithuanian rules under those locales, and a user's name
// must not stop matching itself there). Names that are not valid UTF-8 are
// repaired first, so two spellings of one broken name still compare equal.
std::string unicode_lower(std::string_view text) {
  std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())),
                                                  g_free);
  constexpr gunichar kCapitalIWithDot = 0x130;
  constexpr gunichar kCapitalSigma = 0x3A3;
  std::string lower;
  gunichar previous = 0;
  for (const gchar* at = valid.get(); *at; at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char(at);
    std::u32string mapped;
    if (c == kCapitalIWithDot) {
      mapped = U"i\u0307";
    } else if (c == kCapitalSigma) {
      // Final sigma: after a letter and not before one.
      const gchar* next = g_utf8_next_char(at);
      const bool final = g_unichar_isalpha(previous) && (!*next || !g_unichar_isalpha(g_utf8_get_char(next)));
      mapped = final ? U"\u03C2" : U"\u03C3";
    } else {
      mapped = g_unichar_tolower(c);
    }
    for (char32_t m : mapped) {
      gchar utf8[6];
      lower.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(m, utf8)));
    }
    previous = c;
  }
  return lower;
}

const char* problem_name(PrinterProblem problem) {
  switch (problem) {
    case PrinterProblem::PaperJam:
      return "paperJam";
    case PrinterProblem::PaperOut:
      return "paperOut";
    case PrinterProblem::Attention:
      return "attention";
  }
  return "attention";
}

const char* state_name(JobState state) {
  switch (state) {
    case JobState::Sending:
      return "sending";
    case JobState::Waiting:
      return "waiting";
    case JobState::Printing:
      return "printing";
    case JobState::Paused:
      return "paused";
    case JobState::Cancelling:
      return "cancelling";
  }
  return "waiting";
}

nlohmann::ordered_json problem_json(const std::optional<PrinterProblem>& problem) {
  return problem ? nlohmann::ordered_json(problem_name(*problem)) : nlohmann::ordered_json(nullptr);
}

SpoolJob to_spool_job(const JobRecord& record, const std::optional<std::string>& current_user) {
  SpoolJob job{
      .id = record.id,
      .document = record.document.value_or(""),
      .state = job_state(record.status),
      .problem = job_problem(record.status),
      .pages = std::max(record.total_pages, record.pages_printed),
      .owner = std::nullopt,
  };
  const bool named = record.user_name && !record.user_name->empty();
  switch (record.ownership) {
    case JobOwnership::CurrentUser:
      break;
    case JobOwnership::OtherUser:
      job.owner = named ? *record.user_name : kWithheldOwner;
      break;
    case JobOwnership::ByName:
      if (named && current_user && !same_user(*record.user_name, *current_user)) job.owner = record.user_name;
      break;
  }
  return job;
}

// The queue as the page sees it: finished jobs left out, ordered by position,
// spooler order kept among equal positions.
std::vector<SpoolJob> visible_jobs(std::vector<JobRecord> records, const std::optional<std::string>& current_user) {
  std::erase_if(records, is_finished);
  std::ranges::stable_sort(records, {}, &JobRecord::position);
  std::vector<SpoolJob> jobs;
  jobs.reserve(records.size());
  for (const auto& record : records) jobs.push_back(to_spool_job(record, current_user));
  return jobs;
}

Result<std::vector<SpoolJob>> read_queue(Spooler& spooler, SpoolerQueue& queue) {
  auto current_user = spooler.current_user();
  auto records = queue.jobs();
  if (!records) return fail(kReadQueueFailed + records.message());
  return visible_jobs(std::move(*records), current_user);
}

}  // namespace

bool is_software_port(std::string_view port_name) {
  if (port_name.empty()) return false;
  const std::string port = text::ascii_lower(port_name);
  static constexpr std::array<std::string_view, 4> kExact = {"nul:", "file:", "shrfax:", "portprompt:"};
  static constexpr std::array<std::string_view, 3> kContained = {"pdf", "xps", "onenote"};
  return std::ranges::find(kExact, port) != kExact.end() ||
         std::ranges::any_of(kContained, [&](std::string_view part) { return port.find(part) != std::string::npos; });
}

bool is_offline(const PrinterRecord& record) {
  return (record.attributes & kPrinterAttributeWorkOffline) != 0 ||
         (record.status & (kPrinterStatusOffline | kPrinterStatusNotAvailable)) != 0;
}

std::optional<PrinterProblem> printer_problem(std::uint32_t status) {
  if (status & kPrinterStatusPaperJam) return PrinterProblem::PaperJam;
  if (status & kPrinterStatusPaperOut) return PrinterProblem::PaperOut;
  if (status & kAttentionMask) return PrinterProblem::Attention;
  return std::nullopt;
}

bool is_finished(const JobRecord& record) {
  return (record.status & (kJobStatusPrinted | kJobStatusDeleted | kJobStatusComplete)) != 0;
}

JobState job_state(std::uint32_t status) {
  if (status & kJobStatusDeleting) return JobState::Cancelling;
  if (status & kJobStatusPaused) return JobState::Paused;
  if (status & kJobStatusSpooling) return JobState::Sending;
  if (status & kJobStatusPrinting) return JobState::Printing;
  return JobState::Waiting;
}

std::optional<PrinterProblem> job_problem(std::uint32_t status) {
  if (status & kJobStatusPaperOut) return PrinterProblem::PaperOut;
  if (status & (kJobStatusError | kJobStatusUserIntervention)) return PrinterProblem::Attention;
  return std::nullopt;
}

bool same_user(std::string_view a, std::string_view b) { return unicode_lower(a) == unicode_lower(b); }

Result<std::vector<Printer>> list_printers(Spooler& spooler) {
  const auto default_name = spooler.default_printer();

  // Connections to other computers' printers have no detailed record; they
  // are listed with neutral defaults rather than asking a print server that
  // may not answer.
  std::map<std::string, PrinterRecord, std::less<>> details;
  if (auto records = spooler.local_printers()) {
    for (auto& record : *records) {
      if (!record.name.empty()) details.try_emplace(record.name, std::move(record));
    }
  }

  auto names = spooler.printer_names();
  if (!names) return fail(kListPrintersFailed + names.message());

  std::vector<Printer> printers;
  for (const auto& name : *names) {
    if (name.empty()) continue;
    Printer printer{.name = name, .is_default = default_name && *default_name == name};
    if (auto found = details.find(name); found != details.end()) {
      const auto& record = found->second;
      printer.offline = is_offline(record);
      printer.software = is_software_port(record.port_name);
      printer.problem = printer_problem(record.status);
      printer.jobs = record.jobs;
    }
    printers.push_back(std::move(printer));
  }
  return printers;
}

Result<std::vector<SpoolJob>> list_jobs(Spooler& spooler, const std::string& printer) {
  auto queue = spooler.open(printer);
  if (!queue) return fail(kReadQueueFailed + queue.message());
  return read_queue(spooler, **queue);
}

Result<std::vector<std::uint32_t>> control_jobs(Spooler& spooler, const std::string& printer,
                                                const std::vector<std::uint32_t>& ids, JobControl command) {
  auto queue = spooler.open(printer);
  if (!queue) return fail(kReadQueueFailed + queue.message());
  auto jobs = GW_TRY(read_queue(spooler, **queue));

  std::vector<std::uint32_t> refused;
  for (const auto& job : jobs) {
    if (std::ranges::find(ids, job.id) == ids.end()) continue;
    // A job already being deleted is on its way out; touching it again would
    // only earn a refusal the user cannot act on.
    if (job.state == JobState::Cancelling) continue;
    if (job.owner || !(*queue)->control(job.id, command)) refused.push_back(job.id);
  }
  return refused;
}

void to_json(nlohmann::ordered_json& json, const Printer& printer) {
  json = {
      {"name", printer.name},
      {"default", printer.is_default},
      {"offline", printer.offline},
      {"software", printer.software},
      {"problem", problem_json(printer.problem)},
      {"jobs", printer.jobs},
  };
}

void to_json(nlohmann::ordered_json& json, const SpoolJob& job) {
  json = {
      {"id", job.id},
      {"document", job.document},
      {"state", state_name(job.state)},
      {"problem", problem_json(job.problem)},
      {"pages", job.pages},
      {"owner", job.owner ? nlohmann::ordered_json(*job.owner) : nlohmann::ordered_json(nullptr)},
  };
}

}  // namespace gw::print
