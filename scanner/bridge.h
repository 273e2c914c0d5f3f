// The scanner bridge: lists and drives scanners through a script the program
// carries, writes out to the temporary directory and runs with an interpreter,
// talking to it through a line protocol on the script's standard output
// ("DEVICE:", "SUCCESS:", "INFO:", "ERROR:"). Windows runs the PowerShell
// script that drives Windows Image Acquisition; Linux runs a POSIX shell
// script that drives SANE's scanimage. The host side is the same for both.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "scanner/output_lines.h"
#include "scanner/records.h"
#include "scanner/work_folder.h"

namespace gw::scanner {

struct BridgeScript {
  std::string label;                 // how start failures name the interpreter
  std::vector<std::string> command;  // interpreter and its arguments before the script's path
  std::string file_name;
  std::string_view text;
};

// PowerShell with "gradewise-wia-scan.ps1".
[[nodiscard]] BridgeScript wia_bridge_script(std::string interpreter = "powershell");
// sh with the scanimage script; start failures name `interpreter` itself.
[[nodiscard]] BridgeScript sane_bridge_script(std::string interpreter = "sh");
// The script of the platform this program was built for.
[[nodiscard]] BridgeScript native_bridge_script();

struct BridgeOptions {
  BridgeScript script = native_bridge_script();
  std::filesystem::path temp_dir = system_temp_dir();
  std::chrono::milliseconds line_limit = std::chrono::seconds(120);
  // Ends the script when the call that started it is abandoned.
  std::stop_token stop;
};

// Where the script file is written: a folder of our own inside the temporary
// directory, readable and writable only by this user.
[[nodiscard]] std::filesystem::path script_folder(const std::filesystem::path& temp_dir);

// Writes the script file unless it already holds exactly the carried text.
// Returns its path, or "Couldn't prepare the scanner script: " + the reason.
[[nodiscard]] Result<std::filesystem::path> prepare_script(const BridgeOptions& options);

[[nodiscard]] Result<std::vector<Device>> bridge_list(const BridgeOptions& options);

[[nodiscard]] Result<std::uint32_t> bridge_run(const BridgeOptions& options, const WorkFolderOptions& folders,
                                               const Device& device, const ScanSettings& settings, ScanEvents& events);

// The message Windows' access-denied and device-busy codes are shown as.
[[nodiscard]] std::string access_denied_mapping(std::string message);

}  // namespace gw::scanner
