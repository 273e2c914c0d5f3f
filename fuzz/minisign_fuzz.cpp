// Minisign key and signature files and their base64 wrapping. Whatever
// parses is also run through verification, which must simply fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ota/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace minisign = gw::ota::minisign;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto key = minisign::parse_public_key(text);
  auto signature = minisign::parse_signature(text);
  if (auto decoded = minisign::decode_base64_text(text); decoded.ok()) {
    (void)minisign::parse_public_key(*decoded);
    (void)minisign::parse_signature(*decoded);
  }
  if (signature.ok()) {
    minisign::PublicKey some_key{};
    if (key.ok()) some_key = *key;
    some_key.key_id = signature->key_id;
    if (minisign::verify(some_key, *signature, text).ok()) std::abort();
  }
  return 0;
}
