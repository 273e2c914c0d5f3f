#include "scanner/naps2.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/process.h"
#include "base/text.h"
#include "scanner/files.h"

namespace gw::scanner {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kConsole = "NAPS2.Console.exe";

std::string_view page_size(Paper paper) {
  switch (paper) {
    case Paper::A4:
      return "a4";
    case Paper::A5:
      return "a5";
    case Paper::A3:
      return "a3";
    case Paper::Letter:
      return "letter";
    case Paper::Legal:
      return "legal";
  }
  return "a4";
}

std::string_view source_word(Source source) {
  switch (source) {
    case Source::Feeder:
      return "feeder";
    case Source::Duplex:
      return "duplex";
    case Source::Glass:
      return "glass";
  }
  return "feeder";
}

bool is_plain_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool ends_with_ascii_ci(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text::iequals_ascii(text.substr(text.size() - ending.size()), ending);
}

bool is_complete_jpeg(std::string_view bytes) {
  return bytes.size() >= 4 && bytes.starts_with("\xFF\xD8") && bytes.ends_with("\xFF\xD9");
}

std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    out.push_back(it->path());
  }
  return out;
}

}  // namespace

Environment system_environment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value || !*value) return std::nullopt;
    return std::string(value);
  };
}

fs::path program_folder() {
  std::error_code error;
  auto exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path(error) : exe.parent_path();
}

// Where NAPS2 is looked for, in order. Windows installs it under Program
// Files; Linux has no such folders, so the same variables are honoured when a
// deployment sets them (for example ProgramFiles=/opt) and the copy shipped
// beside the program is found the same way on both:
//   <program folder>/naps2/App/NAPS2.Console.exe
//   $ProgramFiles/NAPS2/NAPS2.Console.exe
//   $ProgramFiles(x86)/NAPS2/NAPS2.Console.exe
std::optional<fs::path> find_naps2(const Naps2Options& options) {
  std::vector<fs::path> candidates{options.program_dir / "naps2" / "App" / kConsole};
  for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)"}) {
    if (auto folder = options.env(variable)) candidates.push_back(fs::path(*folder) / "NAPS2" / kConsole);
  }
  for (const auto& candidate : candidates) {
    if (is_plain_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// A portable NAPS2 (its console program in a folder named "App") keeps its
// data beside it; an installed one under the user's application data:
// %APPDATA% on Windows, whose Linux counterpart is $XDG_CONFIG_HOME (else
// ~/.config) when APPDATA is not set.
std::optional<fs::path> recovery_folder(const fs::path& program, const Naps2Options& options) {
  fs::path folder = program.parent_path();
  if (folder.filename() == "App") return folder.parent_path() / "Data" / "recovery";
  if (auto appdata = options.env("APPDATA")) return fs::path(*appdata) / "NAPS2" / "recovery";
#ifndef _WIN32
  if (auto config = options.env("XDG_CONFIG_HOME")) return fs::path(*config) / "NAPS2" / "recovery";
  if (auto home = options.env("HOME")) return fs::path(*home) / ".config" / "NAPS2" / "recovery";
#endif
  return std::nullopt;
}

std::optional<std::string> find_twain_twin(const fs::path& program, std::string_view device_name,
                                           const Naps2Options& options) {
  auto model = fi_model(device_name);
  if (!model) return std::nullopt;
  auto child = Process::spawn({.argv = {program.string(), "--listdevices", "--driver", "twain"},
                               .error_output = ErrorOutput::Discard,
                               .stop = options.stop});
  if (!child) return std::nullopt;
  const auto deadline = Process::Clock::now() + options.listing_limit;
  auto output = child->read_to_end(deadline);
  // A listing that outlasts its time, with its output closed or not, is
  // killed on the way out.
  if (output.status != Process::Read::End) return std::nullopt;
  if (child->wait(deadline).status == Process::Wait::TimedOut) return std::nullopt;
  return twin_in_listing(output.text, *model);
}

RecoveryTracker::RecoveryTracker(std::optional<fs::path> folder) : m_folder(std::move(folder)) {
  if (!m_folder) return;
  for (auto& entry : entries_of(*m_folder)) m_snapshot.insert(std::move(entry));
}

void RecoveryTracker::deliver_up_to(std::uint32_t target, ScanEvents& events) {
  if (!m_folder || m_delivered >= target) return;
  std::vector<fs::path> images;
  for (const auto& entry : entries_of(*m_folder)) {
    if (m_snapshot.contains(entry)) continue;
    auto inside = entries_of(entry);
    images.insert(images.end(), inside.begin(), inside.end());
  }
  while (m_delivered < target) {
    auto next = std::find_if(images.begin(), images.end(), [&](const fs::path& image) {
      return recovery_page_number(image.filename().string()) == std::uint64_t{m_delivered} + 1;
    });
    if (next == images.end()) return;
    auto bytes = read_whole_file(*next);
    // NAPS2 may still be writing the image; it is taken on a later report or
    // from the exported files at the end.
    if (!bytes || !is_complete_jpeg(*bytes)) return;
    events.page(*bytes);
    ++m_delivered;
  }
}

Result<std::uint32_t> naps2_run(const Naps2Job& job, const Naps2Options& options, std::uint32_t& reported_total,
                                ScanEvents& events) {
  events.status(job.source == Source::Glass ? "Scanning from the glass (NAPS2)…" : "Scanning from the feeder (NAPS2)…");
  RecoveryTracker tracker(recovery_folder(job.program, options));

  auto started = Process::spawn({.argv = {job.program.string(),
                                          "--driver",
                                          job.driver == Driver::Twain ? "twain" : "wia",
                                          "--device",
                                          job.device,
                                          "--source",
                                          std::string(source_word(job.source)),
                                          "--dpi",
                                          std::to_string(job.settings.dpi),
                                          "--pagesize",
                                          std::string(page_size(job.settings.paper)),
                                          "--bitdepth",
                                          std::string(wire_name(job.settings.color)),
                                          "--jpegquality",
                                          "90",
                                          "--split",
                                          "-f",
                                          "-v",
                                          "--output",
                                          (job.work_folder / "page_$(nnnn).jpg").string()},
                                 .error_output = ErrorOutput::Discard,
                                 .stop = options.stop});
  if (!started) return fail("Couldn't start NAPS2: " + started.message());
  Process& child = *started;

  std::uint32_t reported = 0;
  std::optional<std::string> last_message;
  std::optional<std::string> stored_failure;
  int exit_code = 0;
  for (;;) {
    auto read = child.read_line(Process::Clock::now() + options.line_limit);
    if (read.status == Process::Read::Line && !text::is_valid_utf8(read.text)) {
      read = {Process::Read::Failed, "the output is not valid UTF-8"};
    }
    if (read.status == Process::Read::Line) {
      auto line = read_naps2_line(read.text);
      if (line.kind == Naps2Line::Kind::PageScanned) {
        ++reported;
        ++reported_total;
        tracker.deliver_up_to(reported, events);
        events.status("Scanned page " + std::to_string(reported) + "…");
      } else if (line.kind == Naps2Line::Kind::Message) {
        last_message = std::string(line.text);
      }
      continue;
    }
    if (read.status == Process::Read::End) {
      // NAPS2 can close its output and hang on; it gets the time a line has.
      auto ended = child.wait(Process::Clock::now() + options.line_limit);
      if (ended.status == Process::Wait::Exited) exit_code = ended.exit_code;
      if (ended.status != Process::Wait::TimedOut) break;
    }
    stored_failure = read.status != Process::Read::Failed
                         ? std::string("NAPS2 stopped responding. Check the scanner and try again.")
                         : "Couldn't read NAPS2's output: " + read.text;
    child.kill();
    (void)child.wait();
    break;
  }

  std::vector<fs::path> files;
  for (const auto& entry : entries_of(job.work_folder)) {
    if (ends_with_ascii_ci(entry.filename().string(), ".jpg") && is_plain_file(entry)) files.push_back(entry);
  }
  std::sort(files.begin(), files.end());
  if (files.size() < reported) tracker.deliver_up_to(reported, events);

  std::uint32_t delivered = tracker.delivered();
  for (std::size_t i = tracker.delivered(); i < files.size(); ++i) {
    auto bytes = read_whole_file(files[i]);
    if (!bytes) return fail("Couldn't read a scanned page: " + bytes.message());
    events.page(*bytes);
    ++delivered;
  }

  if (stored_failure) return fail(std::move(*stored_failure));
  if (delivered < reported) {
    return fail(std::to_string(reported - delivered) + " of " + std::to_string(reported) +
                " scanned pages couldn't be read. Scan the last pages again.");
  }
  if (job.driver == Driver::Twain && exit_code != 0 && delivered >= 1) {
    return fail("The scanner stopped after " + std::to_string(delivered) + " pages. " +
                last_message.value_or("Check it for a paper jam.") + " Scan the pages that are left.");
  }
  return delivered;
}

TwainOutcome twain_scan(const fs::path& program, const std::string& twin, const ScanSettings& settings,
                        const Naps2Options& options, const WorkFolderOptions& folders, ScanEvents& events) {
  auto folder = WorkFolder::make(folders);
  if (!folder) return TwainOutcome{.result = folder.error(), .reported = 0};
  std::uint32_t reported = 0;
  Naps2Job job{.program = program,
               .work_folder = folder->path(),
               .settings = settings,
               .device = twin,
               .source = settings.duplex ? Source::Duplex : Source::Feeder,
               .driver = Driver::Twain};
  auto result = naps2_run(job, options, reported, events);
  return TwainOutcome{.result = std::move(result), .reported = reported};
}

Result<std::uint32_t> naps2_scan(const fs::path& program, const Device& device, const ScanSettings& settings,
                                 const Naps2Options& options, const WorkFolderOptions& folders, ScanEvents& events) {
  auto folder = GW_TRY(WorkFolder::make(folders));
  std::uint32_t reported = 0;
  Naps2Job job{.program = program,
               .work_folder = folder.path(),
               .settings = settings,
               .device = device.name,
               .source = settings.duplex ? Source::Duplex : Source::Feeder,
               .driver = Driver::Wia};
  auto result = naps2_run(job, options, reported, events);
  if (result && *result == 0) {
    events.status("Feeder empty — scanning from the glass…");
    job.source = Source::Glass;
    result = naps2_run(job, options, reported, events);
  }
  if (result && *result == 0) return fail("No pages came through. Load the pages in the feeder and scan again.");
  return result;
}

}  // namespace gw::scanner
