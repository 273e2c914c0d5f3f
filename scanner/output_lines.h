// Reading what the scanning programs print: the bridge scripts' line
// protocol ("DEVICE:", "SUCCESS:", "INFO:", "ERROR:") and NAPS2's console
// lines, TWAIN listing and recovery image names. Pure functions over text,
// so any output a program can produce is read the same way everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scanner/records.h"

namespace gw::scanner {

// One line of a bridge script's output, read by its prefix; the text is the
// trimmed rest of the line (the whole line for any other line).
struct BridgeLine {
  enum class Kind { Device, Page, Info, Error, Other };
  Kind kind = Kind::Other;
  std::string_view text;
};
[[nodiscard]] BridgeLine read_bridge_line(std::string_view line);

// The device a "DEVICE:<id>|<name>" line names; nothing for any other line.
[[nodiscard]] std::optional<Device> read_device_line(std::string_view line);

// One line of NAPS2's console output: a page it reports scanned, chatter
// that tells the teacher nothing, or a message worth keeping (the last one
// becomes the failure text). The text is the trimmed line.
struct Naps2Line {
  enum class Kind { PageScanned, Noise, Message };
  Kind kind = Kind::Noise;
  std::string_view text;
};
[[nodiscard]] Naps2Line read_naps2_line(std::string_view line);

// The page number in the name of a NAPS2 recovery image: "3.jpg",
// "scan.0003.jpg" and "+4.jpg" give 3, 3 and 4; other names give nothing.
[[nodiscard]] std::optional<std::uint64_t> recovery_page_number(std::string_view name);

// The first word of a device name that starts with "fi-" in any letter case.
[[nodiscard]] std::optional<std::string_view> fi_model(std::string_view device_name);

// The TWAIN twin in the output of NAPS2's TWAIN listing, or nothing.
[[nodiscard]] std::optional<std::string> twin_in_listing(std::string_view listing, std::string_view model);

}  // namespace gw::scanner
