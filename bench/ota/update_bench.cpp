// One update check against a loopback release server for a 64 MiB signed
// bundle archive (download, minisign verification of the whole archive, then
// unpacking and installation), against `minisign -V` followed by `tar -xzf`
// on the same files. Prints the ratio; lower is better.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include <nlohmann/json.hpp>

#include "ota/minisign.h"
#include "ota/testing/release_fixture.h"
#include "ota/updater.h"

namespace {

namespace fs = std::filesystem;
using namespace gw::ota::testing;
using Clock = std::chrono::steady_clock;

const std::string kRuntime = "gradewise/bench/7777777777777777777777777777777777777777";
const std::string kEmbedded = "8888888888888888888888888888888888888888";

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  TempDir temp;
  SigningKey key(temp.path() / "key");
  if (!key.ok()) {
    std::fprintf(stderr, "update bench: minisign is needed\n");
    return 1;
  }

  // Incompressible content, so that the archive itself is close to the 64 MiB cap.
  std::mt19937_64 random(42);
  std::vector<ArchiveEntry> entries = bundle_entries(kRuntime, "B");
  constexpr std::size_t kFileSize = 2 * 1024 * 1024;
  for (int i = 0; i < 31; ++i) {
    std::string content(kFileSize, '\0');
    for (std::size_t k = 0; k + 8 <= content.size(); k += 8) {
      const auto value = random();
      std::memcpy(content.data() + k, &value, 8);
    }
    entries.push_back({.path = "assets/blob" + std::to_string(i) + ".bin", .content = std::move(content)});
  }
  const std::string archive = make_tar_gz(entries);
  if (archive.size() > gw::ota::kArchiveLimit) {
    std::fprintf(stderr, "update bench: archive too large\n");
    return 1;
  }
  const std::string signature = key.sign(archive, false, "gradewise bundle B");
  const fs::path archive_file = temp.path() / "B.tar.gz";
  write_file(archive_file, archive);
  write_file(temp.path() / "B.tar.gz.minisig", gw::ota::minisign::decode_base64_text(signature).value());

  ReleaseServer server;
  const std::string manifest_path = "/" + kRuntime + "/manifest.json";
  server.set("/B.tar.gz", {.body = archive});
  server.set(manifest_path, {.body = nlohmann::json{{"runtime", kRuntime},
                                                    {"bundle", "B"},
                                                    {"url", server.url("/B.tar.gz")},
                                                    {"signature", signature}}
                                         .dump()});
  const gw::ota::Settings settings{.runtime_id = kRuntime,
                                   .embedded_bundle_id = kEmbedded,
                                   .manifest_url = server.url(manifest_path),
                                   .update_public_key = key.public_key_base64()};

  double ours = 1e300;
  double baseline = 1e300;
  for (int run = 0; run < 3; ++run) {
    const fs::path store = temp.path() / ("store" + std::to_string(run));
    gw::ota::Updater updater(gw::ota::Store(store, kRuntime), settings, std::nullopt);
    auto start = Clock::now();
    auto outcome = updater.check();
    ours = std::min(ours, ms_since(start));
    if (!outcome.ok() || outcome->kind != gw::ota::CheckOutcome::Kind::Bundle) {
      std::fprintf(stderr, "update bench: check failed: %s\n", outcome.ok() ? "no bundle" : outcome.message().c_str());
      return 1;
    }

    const fs::path out = temp.path() / ("tar" + std::to_string(run));
    fs::create_directories(out);
    start = Clock::now();
    const bool ok = run_program({"minisign", "-V", "-q", "-p", key.public_path(), "-m", archive_file.string()}) &&
                    run_program({"tar", "-xzf", archive_file.string(), "-C", out.string()});
    baseline = std::min(baseline, ms_since(start));
    if (!ok) {
      std::fprintf(stderr, "update bench: the baseline tools failed\n");
      return 1;
    }
  }
  std::printf("update: archive %.1f MiB\n", static_cast<double>(archive.size()) / (1024.0 * 1024.0));
  std::printf("update: check + verify + unpack %.0f ms; minisign -V + tar -xzf %.0f ms\n", ours, baseline);
  std::printf("update: ratio %.2f (ours / tools)\n", ours / baseline);
  return 0;
}
