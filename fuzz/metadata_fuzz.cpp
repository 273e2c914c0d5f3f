// A bundle's ota.json: any bytes must parse or fail with the unreadable-file
// message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ota/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto metadata = gw::ota::parse_metadata(text);
  if (!metadata.ok() && !metadata.message().starts_with("unreadable ota.json: ")) std::abort();
  return 0;
}
