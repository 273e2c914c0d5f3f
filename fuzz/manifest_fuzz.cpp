// The release server's manifest: any bytes must parse or fail cleanly, and a
// parsed manifest holds exactly the strings of its four members.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ota/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto manifest = gw::ota::parse_manifest(text);
  if (manifest.ok() && gw::ota::is_bundle_id(manifest->bundle) && manifest->bundle.find('/') != std::string::npos) {
    std::abort();  // an id that passes the rule never names a path
  }
  return 0;
}
