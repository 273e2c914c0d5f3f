#include "ota/updater.h"

#include <pthread.h>

#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "base/log.h"
#include "base/text.h"
#include "ota/minisign.h"
#include "ota/unpack.h"

namespace gw::ota {
namespace {

// What the release tool signs into a bundle archive's trusted comment,
// followed by the bundle id; installers are signed with other words.
constexpr std::string_view kBundleComment = "gradewise bundle ";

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
    return diagnostic("malformed manifest: " + text::escape_controls(e.what()));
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
  if (manifest.runtime != m_settings.runtime_id) {
    return diagnostic("manifest is for runtime " + text::escape_controls(manifest.runtime));
  }
  if (!is_bundle_id(manifest.bundle)) {
    return diagnostic("manifest has an invalid bundle id " + text::escape_controls(manifest.bundle));
  }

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

Result<std::string> Updater::fetch_archive(const std::string& url, const BodySink& observe) {
  auto response = GW_TRY(http_get(url, kArchiveLimit, "the bundle archive is larger than 64 MiB", m_options.http,
                                  m_stop.get_token(), observe));
  if (response.status < 200 || response.status > 299) {
    return diagnostic("the release server answered HTTP " + std::to_string(response.status) +
                      " for the bundle archive");
  }
  return std::move(response.body);
}

// The archive is held in memory and hashed while it arrives. None of its
// bytes reaches the decompressor, the archive reader or the disk before the
// signature, and the trusted comment naming this bundle, hold over all of
// them: a release signed wrongly never costs the disk that the web view's
// storage lives on, however much its archive would unpack to.
Result<CheckOutcome> Updater::download_and_install(const Manifest& manifest, const std::string& target) {
  GW_TRY(check_named_url(m_settings.manifest_url, manifest.url, "bundle archive"));
  auto verifier = minisign::start_base64(m_settings.update_public_key, manifest.signature, "bundle");
  // An archive whose signature cannot even be read is still fetched, so
  // that one that cannot be fetched says so first.
  const auto archive = GW_TRY(fetch_archive(
      manifest.url, verifier ? BodySink([&](std::string_view piece) { verifier->update(piece); }) : BodySink()));
  if (!verifier) return verifier.error();
  GW_TRY(verifier->finish(std::string(kBundleComment) + target));

  const auto staging = GW_TRY(m_store.prepare_staging());
  GW_TRY(unpack_tar_gz(archive, staging));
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
