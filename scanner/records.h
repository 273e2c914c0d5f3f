// The records that cross the command bridge for scanning: a scanner as listed
// (`Device`), the settings of one scan (`ScanSettings`), and the event stream
// of a running scan (`ScanEvents`).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace gw::scanner {

struct Device {
  std::string id;
  std::string name;
  bool operator==(const Device&) const = default;
};

enum class ColorMode { Color, Gray, Bw };
enum class Paper { A4, A5, A3, Letter, Legal };
enum class Engine { Auto, Wia, Naps2 };

struct ScanSettings {
  std::uint32_t dpi = 300;
  ColorMode color = ColorMode::Color;
  Paper paper = Paper::A4;
  bool duplex = false;
  Engine engine = Engine::Auto;
};

// The words the bridge script takes ("color", "A4", …).
[[nodiscard]] std::string_view wire_name(ColorMode color);
[[nodiscard]] std::string_view wire_name(Paper paper);

// Reads an argument of `command` named `key`; a missing field or a value
// outside its set fails with a sentence naming the argument and the command.
[[nodiscard]] Result<Device> read_device(const nlohmann::ordered_json& value, std::string_view key,
                                         std::string_view command);
[[nodiscard]] Result<ScanSettings> read_settings(const nlohmann::ordered_json& value, std::string_view key,
                                                 std::string_view command);

[[nodiscard]] nlohmann::ordered_json to_json(const Device& device);
[[nodiscard]] nlohmann::ordered_json to_json(const std::vector<Device>& devices, bool naps2);

// Where a scan's pages and status lines go, in order.
class ScanEvents {
 public:
  virtual ~ScanEvents() = default;
  virtual void page(std::string_view jpeg_bytes) = 0;
  virtual void status(std::string_view message) = 0;
};

// The wire form of the two events.
[[nodiscard]] nlohmann::ordered_json page_event(std::string_view jpeg_bytes);
[[nodiscard]] nlohmann::ordered_json status_event(std::string_view message);

}  // namespace gw::scanner
