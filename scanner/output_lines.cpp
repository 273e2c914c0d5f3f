#include "scanner/output_lines.h"

#include <utility>

#include "base/text.h"

namespace gw::scanner {

BridgeLine read_bridge_line(std::string_view line) {
  static constexpr std::pair<std::string_view, BridgeLine::Kind> kPrefixes[] = {
      {"DEVICE:", BridgeLine::Kind::Device},
      {"SUCCESS:", BridgeLine::Kind::Page},
      {"INFO:", BridgeLine::Kind::Info},
      {"ERROR:", BridgeLine::Kind::Error},
  };
  for (const auto& [prefix, kind] : kPrefixes) {
    if (line.starts_with(prefix)) return {kind, text::trim(line.substr(prefix.size()))};
  }
  return {BridgeLine::Kind::Other, line};
}

std::optional<Device> read_device_line(std::string_view line) {
  auto read = read_bridge_line(line);
  if (read.kind != BridgeLine::Kind::Device) return std::nullopt;
  auto bar = read.text.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return Device{std::string(text::trim(read.text.substr(0, bar))), std::string(text::trim(read.text.substr(bar + 1)))};
}

Naps2Line read_naps2_line(std::string_view line) {
  if (line.find("Scanned page ") != std::string_view::npos) return {Naps2Line::Kind::PageScanned, text::trim(line)};
  line = text::trim(line);
  const bool noise = line.empty() || line.ends_with("page(s) scanned.") || line.starts_with("Beginning scan") ||
                     line.starts_with("Starting scan") || line.starts_with("Exporting") || line.starts_with("Finished");
  return {noise ? Naps2Line::Kind::Noise : Naps2Line::Kind::Message, line};
}

std::optional<std::uint64_t> recovery_page_number(std::string_view name) {
  if (!name.ends_with(".jpg")) return std::nullopt;
  name.remove_suffix(4);
  if (auto dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
  if (name.starts_with('+')) name.remove_prefix(1);
  if (name.empty() || name.size() > 19) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number;
}

std::optional<std::string_view> fi_model(std::string_view device_name) {
  for (auto word : text::words(device_name)) {
    if (word.size() >= 3 && text::iequals_ascii(word.substr(0, 3), "fi-")) return word;
  }
  return std::nullopt;
}

std::optional<std::string> twin_in_listing(std::string_view listing, std::string_view model) {
  const std::string decoded = text::utf8_lossy(listing);
  std::string_view rest = decoded;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    if (!line.starts_with("PaperStream IP")) continue;
    for (auto word : text::words(line)) {
      if (text::iequals_ascii(word, model)) return std::string(line);
    }
  }
  return std::nullopt;
}

}  // namespace gw::scanner
