// The scanner script's output, line by line: every line is read by its
// prefix without fault, the text read is part of the line, and a device line
// written from what was read reads back the same device.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scanner/bridge.h"

namespace {

bool within(std::string_view part, std::string_view whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);

    const auto read = gw::scanner::read_bridge_line(line);
    if (!within(read.text, line)) std::abort();
    if (auto device = gw::scanner::read_device_line(line)) {
      if (read.kind != gw::scanner::BridgeLine::Kind::Device || device->id.find('|') != std::string::npos) std::abort();
      if (gw::scanner::read_device_line("DEVICE:" + device->id + "|" + device->name) != device) std::abort();
    }
  }
  return 0;
}
