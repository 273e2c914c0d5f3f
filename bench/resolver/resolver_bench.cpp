// Serving every file of the embedded bundle through the bundle resolver
// (Brotli-decompressed on every read) against decoding the same compressed
// blobs with libbrotli directly into fresh strings: what serving costs on top
// of the decoding it cannot avoid. Prints the ratio last; 1.0 is no overhead.

#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "ota/resolver.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double timed(F&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const auto& bundle = gw::ota::embedded_bundle();
  // The resolver as the product runs it, settled on the embedded bundle (no
  // data folder: nothing on disk is touched).
  gw::ota::Resolver resolver(bundle, gw::ota::built_in_settings(bundle.id),
                             {.data_dir = [] { return gw::Result<std::filesystem::path>(gw::fail("benchmark")); }});
  gw::log::set_sink([](gw::log::Level, std::string_view) {});
  resolver.setup();

  std::vector<std::string> keys;
  std::size_t bytes = 0;
  for (const auto& file : bundle.files) {
    keys.emplace_back(file.key);
    bytes += file.size;
  }

  constexpr int kRounds = 20;
  std::size_t sink = 0;
  const auto serve = [&] {
    for (int r = 0; r < kRounds; ++r) {
      for (const auto& key : keys) sink += resolver.get(key)->size();
    }
  };
  const auto decode = [&] {
    for (int r = 0; r < kRounds; ++r) {
      for (const auto& file : bundle.files) {
        std::string out(file.size, '\0');
        std::size_t out_size = out.size();
        char empty = 0;
        BrotliDecoderDecompress(file.compressed.size(), reinterpret_cast<const uint8_t*>(file.compressed.data()),
                                &out_size, reinterpret_cast<uint8_t*>(out.empty() ? &empty : out.data()));
        sink += out_size;
      }
    }
  };
  // Taken in turns, best of each, so that a busy moment of the machine does
  // not fall on one side only.
  double served = 1e300;
  double decoded = 1e300;
  for (int i = 0; i < 7; ++i) {
    served = std::min(served, timed(serve));
    decoded = std::min(decoded, timed(decode));
  }
  std::printf("resolver: %zu files, %zu bytes, %d rounds\n", keys.size(), bytes, kRounds);
  std::printf("resolver: served through the resolver %.2f ms, decoded with libbrotli %.2f ms\n", served, decoded);
  std::printf("resolver: ratio %.2f (serving / decoding)\n", served / std::max(decoded, 1e-6));
  return sink == 0 ? 1 : 0;
}
