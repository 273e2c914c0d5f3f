#include "ota/installer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/log.h"
#include "base/text.h"
#include "ota/durable.h"
#include "ota/minisign.h"
#include "ota/unpack.h"

namespace gw::ota {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCurrent = "current";
constexpr std::string_view kNewLink = ".current.new";
constexpr std::string_view kIncoming = ".incoming-";

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Dot-separated identifiers, none empty; numeric ones without leading zeros
// when `numeric_rule` holds (pre-release, not build metadata).
std::optional<std::vector<std::string>> identifiers(std::string_view text, bool numeric_rule) {
  std::vector<std::string> out;
  while (true) {
    const auto dot = text.find('.');
    const auto part = text.substr(0, dot);
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return std::nullopt;
    if (numeric_rule && is_numeric(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos) return out;
    text = text.substr(dot + 1);
  }
}

std::optional<unsigned long long> number(std::string_view part) {
  if (!is_numeric(part) || (part.size() > 1 && part[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

int compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
  }
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

Error system_error(const fs::path& path, const std::error_code& ec) {
  return diagnostic(path.string() + ": " + ec.message());
}

Result<std::optional<std::string>> optional_string(const nlohmann::json& doc, const char* name) {
  auto it = doc.find(name);
  if (it == doc.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return diagnostic(std::string("malformed update feed: member ") + name + " must be a string");
  return std::optional<std::string>(it->get<std::string>());
}

Result<FeedEntry> feed_entry(const nlohmann::json& value, const std::string& where) {
  if (!value.is_object()) return diagnostic("malformed update feed: " + where + " must be an object");
  FeedEntry entry;
  for (const auto& [name, field] : {std::pair{"url", &entry.url}, std::pair{"signature", &entry.signature}}) {
    auto it = value.find(name);
    if (it == value.end() || !it->is_string()) {
      return diagnostic("malformed update feed: " + where + " needs a string " + name);
    }
    *field = it->get<std::string>();
  }
  return entry;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!identifiers(text.substr(plus + 1), false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  SemVer version;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    version.pre_release = std::move(*pre);
    text = text.substr(0, dash);
  }
  unsigned long long* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto value = number(text.substr(0, dot));
    if (!value) return std::nullopt;
    *parts[i] = *value;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return version;
}

int compare(const SemVer& a, const SemVer& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // A pre-release comes before its release.
  if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
  for (std::size_t i = 0; i < std::min(a.pre_release.size(), b.pre_release.size()); ++i) {
    if (int c = compare_identifiers(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  if (a.pre_release.size() == b.pre_release.size()) return 0;
  return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

Result<Feed> parse_feed(std::string_view json) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    return diagnostic("malformed update feed: " + text::escape_controls(e.what()));
  }
  if (!doc.is_object()) return diagnostic("malformed update feed: not a JSON object");
  Feed feed;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) {
    return diagnostic("malformed update feed: member version must be a string");
  }
  feed.version = version->get<std::string>();
  auto notes = GW_TRY(optional_string(doc, "notes"));
  feed.notes = notes.value_or("");
  auto pub_date = GW_TRY(optional_string(doc, "pub_date"));
  feed.pub_date = pub_date.value_or("");

  if (auto platforms = doc.find("platforms"); platforms != doc.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return diagnostic("malformed update feed: member platforms must be an object");
    for (const auto& [key, value] : platforms->items()) {
      auto entry = GW_TRY(feed_entry(value, "platform " + text::escape_controls(key)));
      feed.platforms.emplace(key, std::move(entry));
    }
    return feed;
  }
  auto url = GW_TRY(optional_string(doc, "url"));
  auto signature = GW_TRY(optional_string(doc, "signature"));
  if (url && signature) feed.everywhere = FeedEntry{.url = *url, .signature = *signature};
  return feed;
}

Result<std::optional<AvailableUpdate>> pick_update(const Feed& feed, std::string_view current,
                                                   const std::vector<std::string>& targets) {
  const auto offered = parse_semver(feed.version);
  if (!offered) {
    return diagnostic("the update feed's version " + text::escape_controls(feed.version) +
                      " is not a semantic version");
  }
  const auto running = parse_semver(current);
  if (!running) return diagnostic("the running version " + std::string(current) + " is not a semantic version");
  if (compare(*offered, *running) <= 0) return std::optional<AvailableUpdate>();

  const FeedEntry* entry = nullptr;
  if (!feed.platforms.empty()) {
    for (const auto& target : targets) {
      if (auto it = feed.platforms.find(target); it != feed.platforms.end()) {
        entry = &it->second;
        break;
      }
    }
  } else if (feed.everywhere) {
    entry = &*feed.everywhere;
  }
  if (!entry) return diagnostic("the update feed has no installer for " + (targets.empty() ? "" : targets.front()));
  return std::optional<AvailableUpdate>(
      AvailableUpdate{.version = feed.version, .notes = feed.notes, .pub_date = feed.pub_date, .entry = *entry});
}

Installation detect_installation(const fs::path& program) {
  const fs::path bin = program.parent_path();
  const fs::path version_dir = bin.parent_path();
  const fs::path root = version_dir.parent_path();
  std::error_code ec;
  if (bin.filename() == "bin" && parse_semver(version_dir.filename().string()) && fs::is_symlink(root / kCurrent, ec)) {
    return Installation{
        .kind = Installation::Kind::PerUser,
        .user = UserInstall{.root = root,
                            .version = version_dir.filename().string(),
                            .program = fs::path("bin") / program.filename()},
    };
  }
  if (program.string().starts_with("/usr/")) return Installation{.kind = Installation::Kind::Package, .user = {}};
  return Installation{};
}

fs::path current_program(const UserInstall& install) { return install.root / kCurrent / install.program; }

Result<void> place_version(const UserInstall& install, std::string_view version, std::string_view archive) {
  if (!parse_semver(version)) return diagnostic("the version " + std::string(version) + " is not a semantic version");
  if (version == install.version) return diagnostic("version " + std::string(version) + " is the running one");
  const fs::path target = install.root / std::string(version);
  std::error_code ec;
  // Switched in earlier and not started yet: the folder was verified when it
  // was placed, and replacing it would leave `current` naming nothing.
  if (fs::read_symlink(install.root / kCurrent, ec) == fs::path(version) && !ec &&
      fs::is_regular_file(target / install.program, ec)) {
    return {};
  }

  const fs::path incoming = install.root / (std::string(kIncoming) + std::string(version));
  fs::remove_all(incoming, ec);
  if (ec) return system_error(incoming, ec);
  if (auto made = create_directories_durably(incoming); !made) return made;
  if (auto unpacked = unpack_tar_gz(archive, incoming, {}, FileModes::KeepExecutable); !unpacked) return unpacked;
  if (!fs::is_regular_file(incoming / install.program, ec)) {
    return diagnostic("the installer archive holds no program at " + install.program.string());
  }
  // Directories are replaced by delete-then-rename; `current` never names
  // this one here (checked above), so the running program is unaffected.
  fs::remove_all(target, ec);
  if (ec) return system_error(target, ec);
  fs::rename(incoming, target, ec);
  if (ec) return system_error(target, ec);
  return sync_path(install.root);
}

Result<void> switch_current(const UserInstall& install, std::string_view version) {
  std::error_code ec;
  const fs::path target = install.root / std::string(version);
  if (!parse_semver(version) || !fs::is_regular_file(target / install.program, ec)) {
    return diagnostic("version " + std::string(version) + " is not installed");
  }
  const fs::path link = install.root / kNewLink;
  fs::remove(link, ec);
  if (ec) return system_error(link, ec);
  // Relative, so the installation keeps working if its root is moved.
  if (::symlink(std::string(version).c_str(), link.c_str()) != 0) {
    return diagnostic(link.string() + ": " + std::strerror(errno));
  }
  fs::rename(link, install.root / kCurrent, ec);
  if (ec) return system_error(install.root / kCurrent, ec);
  return sync_path(install.root);
}

void remove_previous(const UserInstall& install) {
  std::error_code ec;
  if (fs::read_symlink(install.root / kCurrent, ec) != fs::path(install.version) || ec) return;
  for (const auto& entry : fs::directory_iterator(install.root, ec)) {
    const std::string name = entry.path().filename().string();
    const bool leftover = name.starts_with(kIncoming) || name == kNewLink;
    const bool other_version =
        name != install.version && parse_semver(name) && entry.is_directory(ec) && !entry.is_symlink(ec);
    if (!leftover && !other_version) continue;
    std::error_code removed;
    fs::remove_all(entry.path(), removed);
    if (removed) {
      log::warn("ota: could not remove " + entry.path().string() + ": " + removed.message());
    } else if (other_version) {
      log::info("ota: removed the previous version " + name);
    }
  }
}

Result<std::optional<AvailableUpdate>> InstallerUpdater::check() {
  std::lock_guard lock(m_mutex);
  auto response =
      GW_TRY(http_get(m_options.feed_url, kFeedLimit, "the update feed is larger than 64 KiB", m_options.http));
  if (response.status == 204) return std::optional<AvailableUpdate>();
  if (response.status < 200 || response.status > 299) {
    return diagnostic("the release server answered HTTP " + std::to_string(response.status) + " for the update feed");
  }
  auto feed = GW_TRY(parse_feed(response.body));
  std::optional<AvailableUpdate> update = GW_TRY(pick_update(feed, m_options.current_version, m_options.targets));
  if (update) GW_TRY(check_named_url(m_options.feed_url, update->entry.url, "installer"));
  if (update && (!m_update || m_update->version != update->version || m_update->entry.url != update->entry.url)) {
    m_placed = false;
  }
  if (update) m_update = *update;
  return update;
}

Result<void> InstallerUpdater::download_locked(std::string_view version) {
  if (!m_update || m_update->version != version) {
    return diagnostic("no update to version " + std::string(version) + " was found by a check");
  }
  auto archive = GW_TRY(http_get(m_update->entry.url, kInstallerArchiveLimit,
                                 "the installer archive is larger than 256 MiB", m_options.http));
  if (archive.status < 200 || archive.status > 299) {
    return diagnostic("the release server answered HTTP " + std::to_string(archive.status) +
                      " for the installer archive");
  }
  // Nothing is written before the archive is known to be ours.
  if (auto verified =
          minisign::verify_base64(m_options.public_key, m_update->entry.signature, archive.body, "installer");
      !verified) {
    return verified;
  }
  if (auto placed = place_version(m_options.install, version, archive.body); !placed) return placed;
  m_placed = true;
  return {};
}

Result<void> InstallerUpdater::download(std::string_view version) {
  std::lock_guard lock(m_mutex);
  return download_locked(version);
}

Result<void> InstallerUpdater::install(std::string_view version) {
  std::lock_guard lock(m_mutex);
  if (!m_update || m_update->version != version || !m_placed) {
    return diagnostic("the update to version " + std::string(version) + " was not downloaded");
  }
  return switch_current(m_options.install, version);
}

Result<void> InstallerUpdater::download_and_install(std::string_view version) {
  std::lock_guard lock(m_mutex);
  if (auto downloaded = download_locked(version); !downloaded) return downloaded;
  return switch_current(m_options.install, version);
}

}  // namespace gw::ota
