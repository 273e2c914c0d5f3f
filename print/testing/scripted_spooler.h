// A spooler whose records a test writes by hand, for exact status-bit cases,
// and which remembers every job command it was sent.
#pragma once

#include <map>
#include <utility>

#include "print/spooler.h"

namespace gw::print::testing {

struct ScriptedQueue {
  Result<std::vector<JobRecord>> jobs = std::vector<JobRecord>{};
  std::vector<std::uint32_t> refuses;  // job ids whose commands fail
};

class ScriptedSpooler final : public Spooler {
 public:
  std::optional<std::string> default_name;
  Result<std::vector<PrinterRecord>> records = std::vector<PrinterRecord>{};
  Result<std::vector<std::string>> names = std::vector<std::string>{};
  std::optional<std::string> user;
  std::map<std::string, ScriptedQueue> queues;  // printers that can be opened
  std::vector<std::pair<std::uint32_t, JobControl>> sent;
  std::vector<std::pair<std::uint32_t, std::string>> renamed;

  std::optional<std::string> default_printer() override { return default_name; }
  Result<std::vector<PrinterRecord>> local_printers() override { return records; }
  Result<std::vector<std::string>> printer_names() override { return names; }
  std::optional<std::string> current_user() override { return user; }

  Result<std::unique_ptr<SpoolerQueue>> open(const std::string& printer) override {
    auto found = queues.find(printer);
    if (found == queues.end()) return fail("The printer name is invalid. (1801)");
    return std::unique_ptr<SpoolerQueue>(std::make_unique<Queue>(*this, found->second));
  }

 private:
  class Queue final : public SpoolerQueue {
   public:
    Queue(ScriptedSpooler& spooler, ScriptedQueue& script) : m_spooler(spooler), m_script(script) {}
    Result<std::vector<JobRecord>> jobs() override { return m_script.jobs; }
    Result<void> control(std::uint32_t job_id, JobControl command) override {
      m_spooler.sent.emplace_back(job_id, command);
      for (auto refused : m_script.refuses) {
        if (refused == job_id) return fail("Access is denied. (5)");
      }
      return {};
    }
    Result<void> rename(std::uint32_t job_id, const std::string& document) override {
      m_spooler.renamed.emplace_back(job_id, document);
      return {};
    }

   private:
    ScriptedSpooler& m_spooler;
    ScriptedQueue& m_script;
  };
};

}  // namespace gw::print::testing
