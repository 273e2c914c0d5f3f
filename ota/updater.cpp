#include "ota/updater.h"

#include <pthread.h>

#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "base/log.h"
#include "base/text.h"
#include "ota/block_pipe.h"
#include "ota/minisign.h"
#include "ota/unpack.h"

namespace gw::ota {
namespace {

// The unpacking reads the archive in blocks of the gzip decompressor's input
// size; this many may wait, so a download running ahead of a slow disk holds
// no more than 8 MiB.
constexpr std::size_t kUnpackBlock = 32 * 1024;
constexpr std::size_t kUnpackBlocksAhead = 256;

std::string with_time_query(const std::string& url) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "t=" + std::to_string(seconds);
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view json) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    return diagnostic(std::string("malformed manifest: ") + e.what());
  }
  if (!doc.is_object()) return diagnostic("malformed manifest: not a JSON object");
  Manifest manifest;
  const std::pair<const char*, std::string*> members[] = {{"runtime", &manifest.runtime},
                                                          {"bundle", &manifest.bundle},
                                                          {"url", &manifest.url},
                                                          {"signature", &manifest.signature}};
  for (const auto& [name, field] : members) {
    auto it = doc.find(name);
    if (it == doc.end() || !it->is_string()) {
      return diagnostic(std::string("malformed manifest: member ") + name + " must be a string");
    }
    *field = it->get<std::string>();
  }
  return manifest;
}

Updater::Updater(Store store, Settings settings, std::optional<std::string> served_id, UpdaterOptions options)
    : m_store(std::move(store)),
      m_settings(std::move(settings)),
      m_served_id(std::move(served_id)),
      m_options(options) {}

Updater::~Updater() {
  m_stop.request_stop();
  if (m_thread.joinable()) m_thread.join();
}

Result<CheckOutcome> Updater::check() {
  auto response = GW_TRY(http_get(with_time_query(m_settings.manifest_url), kManifestLimit,
                                  "the manifest is larger than 64 KiB", m_options.http, m_stop.get_token()));
  if (response.status == 404) return CheckOutcome{};
  if (response.status < 200 || response.status > 299) {
    return diagnostic("the release server answered HTTP " + std::to_string(response.status) + " for the manifest");
  }
  auto manifest = GW_TRY(parse_manifest(response.body));
  if (manifest.runtime != m_settings.runtime_id) return diagnostic("manifest is for runtime " + manifest.runtime);
  if (!is_bundle_id(manifest.bundle)) return diagnostic("manifest has an invalid bundle id " + manifest.bundle);

  const std::optional<std::string> target =
      manifest.bundle == m_settings.embedded_bundle_id ? std::nullopt : std::optional(manifest.bundle);
  // Held to the end of the check: the decision below reads the store, and
  // everything after it writes there.
  auto lock = GW_TRY(m_store.try_lock());
  if (!lock) return CheckOutcome{.kind = CheckOutcome::Kind::Busy, .bundle = {}};

  auto report = [&] {
    return target ? CheckOutcome{.kind = CheckOutcome::Kind::Bundle, .bundle = *target}
                  : CheckOutcome{.kind = CheckOutcome::Kind::Embedded, .bundle = {}};
  };

  if (target == m_store.pending(m_served_id)) return CheckOutcome{};
  if (target == m_served_id) {
    GW_TRY(m_store.clear_next());
    return report();
  }
  if (!target) {
    GW_TRY(m_store.stage(std::nullopt));
    return report();
  }
  if (m_store.has_bundle(*target)) {
    GW_TRY(m_store.stage(target));
    return report();
  }
  return download_and_install(manifest, *target);
}

Result<void> Updater::fetch_archive(const std::string& url, const BodySink& sink) {
  auto status = GW_TRY(http_get_streamed(url, kArchiveLimit, "the bundle archive is larger than 64 MiB", m_options.http,
                                         m_stop.get_token(), sink));
  if (status < 200 || status > 299) {
    return diagnostic("the release server answered HTTP " + std::to_string(status) + " for the bundle archive");
  }
  return {};
}

// The archive is hashed and unpacked into staging/ while it arrives, so the
// download, the digest and the unpacking overlap instead of following each
// other. Unpacked bytes are not trusted until the signature checks out over
// every byte received: only then may staging/ become a bundle, and a failed
// check removes it. A failed download or signature is reported ahead of
// whatever the unpacking met, as when the archive was verified first.
Result<CheckOutcome> Updater::download_and_install(const Manifest& manifest, const std::string& target) {
  auto verifier = minisign::start_base64(m_settings.update_public_key, manifest.signature, "bundle");
  if (!verifier) {
    // Nothing is unpacked for a release that cannot be verified; its archive
    // is still fetched, so that one that cannot be fetched says so first.
    GW_TRY(fetch_archive(manifest.url, [](std::string_view) {}));
    return verifier.error();
  }
  BlockPipe pipe(kUnpackBlock, kUnpackBlocksAhead);
  Result<void> fetched;
  std::thread download;
  try {
    download = std::thread([&] {
      fetched = fetch_archive(manifest.url, [&pipe](std::string_view piece) { pipe.write(piece); });
      if (fetched) {
        pipe.close();
      } else {
        pipe.fail("the download of the bundle archive failed");
      }
    });
  } catch (const std::system_error& e) {
    return diagnostic(std::string("could not start the download: ") + e.what());
  }
  pthread_setname_np(download.native_handle(), "ota-download");
  // The digest grows on this thread, which the unpacking leaves waiting for
  // the network most of the time, rather than on the one receiving.
  const auto next_block = [&]() -> Result<std::string_view> {
    auto block = pipe.read();
    if (block) verifier->update(*block);
    return block;
  };
  // staging/ is made once the first bytes are in, so an archive that cannot
  // be fetched at all writes nothing.
  Result<void> unpacked;
  bool unpacking = false;
  if (auto first = next_block(); first) {
    auto staging = m_store.prepare_staging();
    unpacking = staging.ok();
    if (!staging) {
      unpacked = staging.error();
    } else {
      std::optional<std::string_view> head = *first;
      unpacked = unpack_tar_gz(
          [&]() -> Result<std::string_view> {
            if (head) return *std::exchange(head, std::nullopt);
            return next_block();
          },
          *staging);
    }
  }
  // What the unpacking left unread is still hashed: the signature covers every byte.
  for (auto block = next_block(); block && !block->empty(); block = next_block()) {
  }
  download.join();

  auto verified = fetched ? verifier->finish() : fetched;
  if (!verified) {
    if (unpacking) (void)m_store.discard_staging();
    return verified.error();
  }
  if (!unpacked) return unpacked.error();
  GW_TRY(m_store.install(target));
  GW_TRY(m_store.stage(target));
  return CheckOutcome{.kind = CheckOutcome::Kind::Bundle, .bundle = target};
}

bool Updater::start() {
  try {
    m_thread = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    log::warn(std::string("ota: could not start the updater: ") + e.what());
    return false;
  }
  pthread_setname_np(m_thread.native_handle(), "ota-updater");
  return true;
}

bool Updater::sleep_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(m_mutex);
  // A stop request ends the wait at once.
  (void)m_wake.wait_for(lock, m_stop.get_token(), duration, [] { return false; });
  return !m_stop.stop_requested();
}

void Updater::run() {
  if (!sleep_for(m_options.first_check_delay)) return;
  do {
    auto outcome = check();
    if (m_stop.stop_requested()) return;
    if (!outcome) {
      log::warn("ota: update check failed: " + outcome.message());
    } else if (outcome->kind == CheckOutcome::Kind::Embedded) {
      log::info("ota: the embedded bundle loads on the next launch");
    } else if (outcome->kind == CheckOutcome::Kind::Bundle) {
      log::info("ota: bundle " + outcome->bundle + " loads on the next launch");
    } else if (outcome->kind == CheckOutcome::Kind::Busy) {
      log::info("ota: another process is changing the bundle store; this check is skipped");
    }
  } while (sleep_for(m_options.interval));
}

}  // namespace gw::ota
