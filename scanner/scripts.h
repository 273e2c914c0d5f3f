// The bridge scripts the program carries, embedded byte for byte at build
// time from bridge_sane.sh and gradewise-wia-scan.ps1.
#pragma once

#include <string_view>

namespace gw::scanner {

extern const std::string_view kSaneBridgeScript;
extern const std::string_view kWiaBridgeScript;

}  // namespace gw::scanner
