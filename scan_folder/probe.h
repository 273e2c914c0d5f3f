// The network probe of a scanner's address: which well-known ports accept a
// TCP connection, tried one after another with a short limit each.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace gw::scan_folder {

struct ProbeOptions {
  std::vector<std::uint16_t> ports{80, 443, 631, 8080, 9100};
  // For name resolution and connection together, per port.
  std::chrono::milliseconds per_port = std::chrono::milliseconds(1500);
};

// The ports that answered, in probing order. Fails only for an address that
// is empty or has white space inside once trimmed.
[[nodiscard]] Result<std::vector<std::uint16_t>> probe(std::string_view host, const ProbeOptions& options = {});

}  // namespace gw::scan_folder
