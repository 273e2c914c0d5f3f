// The spooler layer on CUPS: printers, queues and job commands through IPP
// requests to the scheduler that libcups names (cupsServer()). The records
// are filled by the mapping in ipp_status.cpp.
#include <cups/cups.h>

#include <algorithm>
#include <map>
#include <set>

#include "print/ipp_status.h"
#include "print/spooler.h"

namespace gw::print {
namespace {

// CUPS_PRINTER_REMOTE in printer-type: a queue that forwards to another
// computer's printer, the counterpart of a Windows printer connection.
constexpr int kRemotePrinter = 0x2;

struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

// The scheduler's own description of its last answer, with the IPP status
// name so two different failures never read alike.
std::string last_error_text() {
  return std::string(cupsLastErrorString()) + " (" + ippErrorString(cupsLastError()) + ")";
}

bool failed_status() { return cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE; }

Result<Http> connect() {
  Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
  if (!http) return fail(last_error_text());
  return http;
}

Result<Ipp> send(http_t* http, ipp_t* request, const char* resource) {
  Ipp response(cupsDoRequest(http, request, resource));
  if (!response || failed_status()) return fail(last_error_text());
  return response;
}

std::vector<std::string> strings(ipp_attribute_t* attribute) {
  std::vector<std::string> values;
  for (int i = 0; i < ippGetCount(attribute); ++i) {
    if (const char* value = ippGetString(attribute, i, nullptr)) values.emplace_back(value);
  }
  return values;
}

std::string string_value(ipp_attribute_t* attribute) {
  const char* value = ippGetString(attribute, 0, nullptr);
  return value ? value : "";
}

std::uint32_t count_value(ipp_attribute_t* attribute) {
  return static_cast<std::uint32_t>(std::max(0, ippGetInteger(attribute, 0)));
}

// Calls `each` with the attributes of every object group (one printer, one
// job) of an answer.
template <class Each>
void for_each_group(ipp_t* response, ipp_tag_t group_tag, Each each) {
  std::vector<ipp_attribute_t*> group;
  auto flush = [&] {
    if (!group.empty()) each(group);
    group.clear();
  };
  for (ipp_attribute_t* attribute = ippFirstAttribute(response); attribute; attribute = ippNextAttribute(response)) {
    if (ippGetGroupTag(attribute) != group_tag || !ippGetName(attribute)) {
      flush();
      continue;
    }
    group.push_back(attribute);
  }
  flush();
}

struct PrinterEntry {
  ipp::PrinterAttributes attributes;
  bool remote = false;
};

Result<std::vector<PrinterEntry>> get_printers() {
  auto http = GW_TRY(connect());
  static const char* const kRequested[] = {
      "printer-name", "printer-type",    "printer-state", "printer-state-reasons", "printer-is-accepting-jobs",
      "device-uri",   "queued-job-count"};
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kRequested)), nullptr, kRequested);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  Ipp response(cupsDoRequest(http.get(), request, "/"));
  // The scheduler answers "not found" when it has no printers at all.
  if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return std::vector<PrinterEntry>{};
  if (!response || failed_status()) return fail(last_error_text());

  std::vector<PrinterEntry> printers;
  for_each_group(response.get(), IPP_TAG_PRINTER, [&](const std::vector<ipp_attribute_t*>& group) {
    PrinterEntry entry;
    for (auto* attribute : group) {
      const std::string_view name = ippGetName(attribute);
      if (name == "printer-name") entry.attributes.name = string_value(attribute);
      else if (name == "printer-type") entry.remote = (ippGetInteger(attribute, 0) & kRemotePrinter) != 0;
      else if (name == "printer-state") entry.attributes.state = ippGetInteger(attribute, 0);
      else if (name == "printer-state-reasons") entry.attributes.state_reasons = strings(attribute);
      else if (name == "printer-is-accepting-jobs") entry.attributes.accepting_jobs = ippGetBoolean(attribute, 0) != 0;
      else if (name == "device-uri") entry.attributes.device_uri = string_value(attribute);
      else if (name == "queued-job-count") entry.attributes.queued_jobs = count_value(attribute);
    }
    printers.push_back(std::move(entry));
  });
  return printers;
}

// CUPS queue names never hold these; refusing them keeps a name from the page
// from steering the request to another resource.
bool is_valid_queue_name(const std::string& name) {
  if (name.empty() || name.size() > 127) return false;
  return std::ranges::none_of(
      name, [](unsigned char c) { return c <= ' ' || c == 127 || c == '/' || c == '#' || c == '?' || c == '\\'; });
}

class CupsQueue final : public SpoolerQueue {
 public:
  CupsQueue(Http http, std::string uri) : m_http(std::move(http)), m_uri(std::move(uri)) {}

  Result<std::vector<JobRecord>> jobs() override {
    static const char* const kRequested[] = {"job-id",
                                             "job-name",
                                             "job-originating-user-name",
                                             "job-state",
                                             "job-state-reasons",
                                             "job-impressions",
                                             "job-impressions-completed"};
    auto response = GW_TRY(get_jobs("not-completed", false, kRequested));
    // Asked second, and over the finished jobs too, so that one of the
    // user's jobs that arrives or ends between the two answers is never
    // taken for another user's.
    static const char* const kIdOnly[] = {"job-id"};
    auto own = GW_TRY(get_jobs("all", true, kIdOnly));
    std::set<std::uint32_t> own_ids;
    for_each_group(own.get(), IPP_TAG_JOB, [&](const std::vector<ipp_attribute_t*>& group) {
      for (auto* attribute : group) {
        if (std::string_view(ippGetName(attribute)) == "job-id") own_ids.insert(count_value(attribute));
      }
    });

    std::vector<JobRecord> records;
    m_held.clear();
    for_each_group(response.get(), IPP_TAG_JOB, [&](const std::vector<ipp_attribute_t*>& group) {
      ipp::JobAttributes job;
      for (auto* attribute : group) {
        const std::string_view name = ippGetName(attribute);
        if (name == "job-id") job.id = count_value(attribute);
        else if (name == "job-name") job.name = string_value(attribute);
        else if (name == "job-originating-user-name") job.user_name = string_value(attribute);
        else if (name == "job-state") job.state = ippGetInteger(attribute, 0);
        else if (name == "job-state-reasons") job.state_reasons = strings(attribute);
        else if (name == "job-impressions") job.impressions = count_value(attribute);
        else if (name == "job-impressions-completed") job.impressions_completed = count_value(attribute);
      }
      job.mine = own_ids.contains(job.id);
      m_held[job.id] = job.state == static_cast<int>(ipp::JobState::Held);
      records.push_back(ipp::to_job_record(job, static_cast<std::uint32_t>(records.size() + 1)));
    });
    return records;
  }

  // Cancel is Cancel-Job. A restart releases a held job (it then prints from
  // its first page) and asks the scheduler to print a stopped or finished
  // job again; CUPS refuses to restart a job that is still printing.
  Result<void> control(std::uint32_t job_id, JobControl command) override {
    ipp_op_t operation = IPP_OP_CANCEL_JOB;
    if (command == JobControl::Restart) {
      auto held = m_held.find(job_id);
      operation = held != m_held.end() && held->second ? IPP_OP_RELEASE_JOB : IPP_OP_RESTART_JOB;
    }
    ipp_t* request = new_request(operation);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", static_cast<int>(job_id));
    auto response = GW_TRY(send(m_http.get(), request, "/jobs/"));
    return {};
  }

  Result<void> rename(std::uint32_t job_id, const std::string& document) override {
    ipp_t* request = new_request(IPP_OP_SET_JOB_ATTRIBUTES);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", static_cast<int>(job_id));
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_NAME, "job-name", nullptr, document.c_str());
    auto response = GW_TRY(send(m_http.get(), request, "/jobs/"));
    return {};
  }

 private:
  // Under the scheduler's default job privacy (JobPrivateValues) other users'
  // jobs come without their owner's name, so only my-jobs, which the
  // scheduler answers for the requesting user, tells whose a job is.
  template <std::size_t N>
  Result<Ipp> get_jobs(const char* which, bool mine, const char* const (&requested)[N]) {
    ipp_t* request = new_request(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, which);
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", mine ? 1 : 0);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(N), nullptr,
                  requested);
    return send(m_http.get(), request, "/");
  }

  ipp_t* new_request(ipp_op_t operation) const {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, m_uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
  }

  Http m_http;
  std::string m_uri;
  std::map<std::uint32_t, bool> m_held;
};

class CupsSpooler final : public Spooler {
 public:
  std::optional<std::string> default_printer() override {
    auto http = connect();
    if (!http) return std::nullopt;
    // Honours the user's own choice (lpoptions, LPDEST, PRINTER) before the
    // scheduler's default, as the print dialogs do.
    cups_dest_t* dest = cupsGetNamedDest(http->get(), nullptr, nullptr);
    if (!dest) return std::nullopt;
    std::string name = dest->name;
    cupsFreeDests(1, dest);
    return name;
  }

  Result<std::vector<PrinterRecord>> local_printers() override {
    auto printers = GW_TRY(get_printers());
    std::vector<PrinterRecord> records;
    for (const auto& printer : printers) {
      if (!printer.remote) records.push_back(ipp::to_printer_record(printer.attributes));
    }
    return records;
  }

  Result<std::vector<std::string>> printer_names() override {
    auto printers = GW_TRY(get_printers());
    std::vector<std::string> names;
    for (auto& printer : printers) names.push_back(std::move(printer.attributes.name));
    return names;
  }

  std::optional<std::string> current_user() override {
    const char* user = cupsUser();
    if (!user || !*user) return std::nullopt;
    return std::string(user);
  }

  Result<std::unique_ptr<SpoolerQueue>> open(const std::string& printer) override {
    if (!is_valid_queue_name(printer)) return fail("The printer or class does not exist. (client-error-not-found)");
    auto http = GW_TRY(connect());
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     printer.c_str());

    static const char* const kRequested[] = {"printer-name"};
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, kRequested);
    auto response = GW_TRY(send(http.get(), request, "/"));
    return std::unique_ptr<SpoolerQueue>(std::make_unique<CupsQueue>(std::move(http), uri));
  }
};

}  // namespace

std::unique_ptr<Spooler> make_system_spooler() { return std::make_unique<CupsSpooler>(); }

}  // namespace gw::print
