#include "scanner/bridge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "base/process.h"
#include "base/text.h"
#include "scanner/files.h"
#include "scanner/scripts.h"

namespace gw::scanner {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStoppedResponding = "The scanner stopped responding. Check it and try again.";
// Standard error may become the failure message; a script that pours out
// diagnostics is not kept whole.
constexpr std::size_t kErrorTextLimit = 64 * 1024;

// Writes under a temporary name and renames into place, so a listing started
// while a scan prepares the same file never runs a half-written script.
Result<void> write_file_atomically(const fs::path& path, std::string_view text) {
  fs::path temp = path;
  static std::atomic<unsigned> sequence = 0;
  temp += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(sequence++);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::strerror(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail(std::strerror(saved));
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    return fail(std::strerror(saved));
  }
  return {};
}

// The temporary directory is shared between users here, and the file is run
// as a program: it lives in a folder only this user may write, checked before
// every use, so nobody else can swap its content.
Result<void> ensure_private_folder(const fs::path& folder) {
  std::error_code made;
  fs::create_directories(folder.parent_path(), made);
  if (made) return fail(made.message());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::strerror(errno));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return fail(std::strerror(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return fail(folder.string() + " belongs to someone else");
  }
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return fail(std::strerror(errno));
  return {};
}

using LineHandler = std::function<void(std::string_view)>;

// Runs the script with `action_args` and hands every line to `on_line`
// (already checked as UTF-8 and trimmed at its end). Returns the failure the
// output rules give, or nothing.
std::optional<std::string> run_script(const BridgeOptions& options, const std::vector<std::string>& action_args,
                                      const LineHandler& on_line) {
  auto path = prepare_script(options);
  if (!path) return path.message();
  SpawnOptions spawn{.argv = options.script.command,
                     .error_output = ErrorOutput::Capture,
                     .stop = options.stop,
                     .error_limit = kErrorTextLimit};
  spawn.argv.push_back(path->string());
  spawn.argv.insert(spawn.argv.end(), action_args.begin(), action_args.end());
  auto started = Process::spawn(spawn);
  if (!started) return "Couldn't start " + options.script.label + ": " + started.message();
  Process& child = *started;

  bool saw_output = false;
  for (;;) {
    auto read = child.read_line(Process::Clock::now() + options.line_limit);
    if (read.status == Process::Read::Line) {
      if (!text::is_valid_utf8(read.text)) return "Couldn't read the scanner output: the output is not valid UTF-8";
      saw_output = true;
      on_line(text::trim_end(read.text));
      continue;
    }
    if (read.status == Process::Read::TimedOut) {
      child.kill();
      (void)child.wait();
      return std::string(kStoppedResponding);
    }
    if (read.status == Process::Read::Failed) return "Couldn't read the scanner output: " + read.text;
    break;
  }
  // A script can close its output and hang on; it gets the same time to end
  // as it had for every line.
  auto ended = child.wait(Process::Clock::now() + options.line_limit);
  if (ended.status == Process::Wait::TimedOut) {
    child.kill();
    (void)child.wait();
    return std::string(kStoppedResponding);
  }
  if (ended.status == Process::Wait::Failed) return ended.error;
  if (ended.exit_code != 0 && !saw_output) {
    auto error = text::trim(child.error_text());
    if (!error.empty()) return std::string(error);
    return "The scanner script failed (exit code " + std::to_string(ended.exit_code) + ").";
  }
  return std::nullopt;
}

}  // namespace

BridgeScript wia_bridge_script(std::string interpreter) {
  return BridgeScript{
      .label = "PowerShell",
      .command = {std::move(interpreter), "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File"},
      .file_name = "gradewise-wia-scan.ps1",
      .text = kWiaBridgeScript,
  };
}

BridgeScript sane_bridge_script(std::string interpreter) {
  return BridgeScript{
      .label = interpreter,
      .command = {interpreter},
      .file_name = "gradewise-sane-scan.sh",
      .text = kSaneBridgeScript,
  };
}

BridgeScript native_bridge_script() {
#ifdef _WIN32
  return wia_bridge_script();
#else
  return sane_bridge_script();
#endif
}

fs::path script_folder(const fs::path& temp_dir) { return temp_dir / ("gradewise-" + std::to_string(::geteuid())); }

Result<fs::path> prepare_script(const BridgeOptions& options) {
  const std::string prefix = "Couldn't prepare the scanner script: ";
  auto folder = script_folder(options.temp_dir);
  if (auto made = ensure_private_folder(folder); !made) return fail(prefix + made.message());
  auto path = folder / options.script.file_name;
  if (auto current = read_whole_file(path); current && *current == options.script.text) return path;
  if (auto written = write_file_atomically(path, options.script.text); !written) {
    return fail(prefix + written.message());
  }
  return path;
}

Result<std::vector<Device>> bridge_list(const BridgeOptions& options) {
  std::vector<Device> devices;
  auto failure = run_script(options, {"-Action", "list"}, [&](std::string_view line) {
    if (auto device = read_device_line(line)) devices.push_back(std::move(*device));
  });
  if (failure) return fail(std::move(*failure));
  return devices;
}

Result<std::uint32_t> bridge_run(const BridgeOptions& options, const WorkFolderOptions& folders, const Device& device,
                                 const ScanSettings& settings, ScanEvents& events) {
  auto folder = GW_TRY(WorkFolder::make(folders));

  std::uint32_t pages = 0;
  std::optional<std::string> script_error;
  auto failure = run_script(options,
                            {"-Action", "scan", "-DeviceId", device.id, "-Dpi", std::to_string(settings.dpi), "-Color",
                             std::string(wire_name(settings.color)), "-Paper", std::string(wire_name(settings.paper)),
                             "-Duplex", settings.duplex ? "true" : "false", "-OutDir", folder.path().string()},
                            [&](std::string_view line) {
                              auto read = read_bridge_line(line);
                              if (read.kind == BridgeLine::Kind::Page) {
                                fs::path file{std::string(read.text)};
                                // Read once, sent, then gone: the page never waits in memory or on
                                // disk for the pages after it.
                                if (auto bytes = read_whole_file(file)) {
                                  ++pages;
                                  events.page(*bytes);
                                  events.status("Scanned page " + std::to_string(pages));
                                } else {
                                  events.status("Couldn't read a scanned page. Scan it again.");
                                }
                                std::error_code ignored;
                                fs::remove(file, ignored);
                              } else if (read.kind == BridgeLine::Kind::Info) {
                                events.status(read.text);
                              } else if (read.kind == BridgeLine::Kind::Error) {
                                script_error = std::string(read.text);
                              }
                            });

  if (pages > 0) return pages;
  if (failure) return fail(std::move(*failure));
  if (script_error) {
    // The script words its failures for the teacher, who sees a scan's
    // status lines but never a failed command's answer.
    if (!script_error->empty()) events.status(access_denied_mapping(*script_error));
    return fail(std::move(*script_error));
  }
  return std::uint32_t{0};
}

std::string access_denied_mapping(std::string message) {
  if (message.find("0x80070005") != std::string::npos || message.find("0x80210006") != std::string::npos) {
    return "Windows wouldn't give Gradewise the scanner. Close Windows Scan or any other scanning app, then scan "
           "again.";
  }
  return message;
}

}  // namespace gw::scanner
