// Serving every file of the embedded bundle through the bundle resolver
// (Brotli-decompressed on every read) against copying the same uncompressed
// bytes. Prints the ratio; lower is better, 1.0 would be free decompression.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "ota/resolver.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double best_of(int runs, F&& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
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
  std::vector<std::string> plain;
  std::size_t bytes = 0;
  for (const auto& file : bundle.files) {
    keys.emplace_back(file.key);
    plain.push_back(*gw::ota::decompress(file));
    bytes += plain.back().size();
  }

  constexpr int kRounds = 20;
  std::size_t sink = 0;
  const double served = best_of(5, [&] {
    for (int r = 0; r < kRounds; ++r) {
      for (const auto& key : keys) sink += resolver.get(key)->size();
    }
  });
  const double copied = best_of(5, [&] {
    for (int r = 0; r < kRounds; ++r) {
      for (const auto& content : plain) {
        std::string copy(content.size(), '\0');
        std::memcpy(copy.data(), content.data(), content.size());
        sink += copy.size();
      }
    }
  });
  std::printf("resolver: %zu files, %zu bytes, %d rounds\n", keys.size(), bytes, kRounds);
  std::printf("resolver: served through the resolver %.2f ms, copied %.2f ms\n", served, copied);
  std::printf("resolver: ratio %.1f (serving / copying)\n", served / std::max(copied, 1e-6));
  return sink == 0 ? 1 : 0;
}
