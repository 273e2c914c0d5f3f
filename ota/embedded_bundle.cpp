#include "ota/embedded_bundle.h"

#include <brotli/decode.h>

#include <algorithm>

namespace gw::ota {

const EmbeddedFile* EmbeddedBundle::find(std::string_view key) const {
  auto it = std::lower_bound(files.begin(), files.end(), key,
                             [](const EmbeddedFile& file, std::string_view k) { return file.key < k; });
  if (it == files.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::string> EmbeddedBundle::get(std::string_view key) const {
  const EmbeddedFile* file = find(key);
  if (file == nullptr) return std::nullopt;
  return decompress(*file);
}

std::optional<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  std::size_t out_size = out.size();
  // A zero-length output buffer needs a valid pointer too.
  char empty = 0;
  auto* dest = reinterpret_cast<uint8_t*>(out.empty() ? &empty : out.data());
  const auto result = BrotliDecoderDecompress(
      file.compressed.size(), reinterpret_cast<const uint8_t*>(file.compressed.data()), &out_size, dest);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.size) return std::nullopt;
  return out;
}

}  // namespace gw::ota
