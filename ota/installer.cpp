#include "ota/installer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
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
constexpr std::string_view kRecord = ".updates.json";
constexpr std::string_view kNewRecord = ".updates.json.new";
// The archive's installer script names its version on a line of its own.
constexpr std::string_view kInstallScript = "install.sh";
constexpr std::string_view kVersionLine = "version=";
constexpr std::string_view kElfMagic = "\x7f\x45\x4c\x46";  // the first bytes of an ELF program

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

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

void add(std::vector<std::string>& list, std::string_view item) {
  if (!contains(list, item)) list.emplace_back(item);
}

// The version `current` names; empty when it names none.
std::string current_version(const fs::path& root) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(root / kCurrent, ec);
  return ec ? std::string() : target.string();
}

// Points `current` at <root>/<version> with one rename.
Result<void> point_current(const fs::path& root, std::string_view version) {
  std::error_code ec;
  const fs::path link = root / kNewLink;
  fs::remove(link, ec);
  if (ec) return system_error(link, ec);
  // Relative, so the installation keeps working if its root is moved.
  if (::symlink(std::string(version).c_str(), link.c_str()) != 0) {
    return diagnostic(link.string() + ": " + std::strerror(errno));
  }
  fs::rename(link, root / kCurrent, ec);
  if (ec) return system_error(root / kCurrent, ec);
  return sync_path(root);
}

// The version the archive's installer script gives, or nullopt.
std::optional<std::string> archive_version(const fs::path& unpacked) {
  std::ifstream in(unpacked / kInstallScript);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(kVersionLine)) return line.substr(kVersionLine.size());
  }
  return std::nullopt;
}

// Removes a half-unpacked folder when its placing fails, so that a full disk
// is given back at once rather than at the next start.
class IncomingFolder {
 public:
  explicit IncomingFolder(fs::path path) : m_path(std::move(path)) {}
  IncomingFolder(const IncomingFolder&) = delete;
  IncomingFolder& operator=(const IncomingFolder&) = delete;
  ~IncomingFolder() {
    if (m_kept) return;
    std::error_code ec;
    fs::remove_all(m_path, ec);
    if (ec) log::warn("ota: could not remove " + m_path.string() + ": " + ec.message());
  }
  void keep() { m_kept = true; }

 private:
  fs::path m_path;
  bool m_kept = false;
};

std::vector<std::string> string_list(const nlohmann::json& doc, const char* name) {
  std::vector<std::string> out;
  auto it = doc.find(name);
  if (it == doc.end() || !it->is_array()) return out;
  for (const auto& item : *it) {
    // Names become folder paths: only versions count.
    if (item.is_string() && parse_semver(item.get<std::string>())) out.push_back(item.get<std::string>());
  }
  return out;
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

InstallRecord read_record(const fs::path& root) {
  std::ifstream in(root / kRecord, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (!doc.is_object()) {
    log::warn("ota: " + (root / kRecord).string() + " is unreadable; it is started again");
    return {};
  }
  InstallRecord record;
  record.placed = string_list(doc, "placed");
  record.failed = string_list(doc, "failed");
  if (auto trial = doc.find("trial"); trial != doc.end() && trial->is_object()) {
    auto string_member = [&](const char* name) {
      auto it = trial->find(name);
      return it != trial->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string version = string_member("version");
    const std::string previous = string_member("previous");
    auto handed = trial->find("handedOver");
    const bool handed_over = handed != trial->end() && handed->is_boolean() && handed->get<bool>();
    if (parse_semver(version) && parse_semver(previous)) {
      record.trial = InstallRecord::Trial{.version = version, .previous = previous, .handed_over = handed_over};
    }
  }
  return record;
}

Result<void> write_record(const fs::path& root, const InstallRecord& record) {
  nlohmann::json doc = {{"placed", record.placed}, {"failed", record.failed}};
  if (record.trial) {
    doc["trial"] = {{"version", record.trial->version},
                    {"previous", record.trial->previous},
                    {"handedOver", record.trial->handed_over}};
  }
  const fs::path temporary = root / kNewRecord;
  if (auto written = write_durably(temporary, doc.dump(2) + "\n"); !written) return written;
  std::error_code ec;
  fs::rename(temporary, root / kRecord, ec);
  if (ec) return system_error(root / kRecord, ec);
  return sync_path(root);
}

Result<void> check_runnable(const fs::path& program) {
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return diagnostic("there is no program at " + program.string());
  }
  if (::access(program.c_str(), X_OK) != 0) {
    return diagnostic("the program " + program.string() + " is not executable");
  }
  std::ifstream in(program, std::ios::binary);
  char head[4] = {};
  in.read(head, sizeof head);
  const std::string_view start(head, static_cast<std::size_t>(in.gcount()));
  if (start != kElfMagic && !start.starts_with("#!")) {
    return diagnostic("the program " + program.string() + " is neither an ELF program nor a script");
  }
  return {};
}

Result<void> place_version(const UserInstall& install, std::string_view version, std::string_view archive) {
  const auto wanted = parse_semver(version);
  if (!wanted) return diagnostic("the version " + std::string(version) + " is not a semantic version");
  const auto running = parse_semver(install.version);
  if (!running || compare(*wanted, *running) <= 0) {
    return diagnostic("version " + std::string(version) + " is not newer than the running " + install.version);
  }
  const fs::path target = install.root / std::string(version);
  std::error_code ec;
  InstallRecord record = read_record(install.root);
  // Installed earlier and not started yet, or already started: the folder
  // was verified when it was placed, and is the one a start runs.
  const bool installed = (record.trial && record.trial->version == version) || current_version(install.root) == version;
  if (installed && check_runnable(target / install.program)) return {};

  // A folder of this name that the updater did not make is the user's.
  if (fs::exists(fs::symlink_status(target, ec)) && !contains(record.placed, version)) {
    return diagnostic("a folder " + target.string() + " that Gradewise did not install is in the way");
  }

  const fs::path incoming = install.root / (std::string(kIncoming) + std::string(version));
  fs::remove_all(incoming, ec);
  if (ec) return system_error(incoming, ec);
  IncomingFolder unfinished(incoming);
  if (auto made = create_directories_durably(incoming); !made) return made;
  if (auto unpacked = unpack_tar_gz(archive, incoming, {}, FileModes::KeepExecutable); !unpacked) return unpacked;
  if (!fs::is_regular_file(incoming / install.program, ec)) {
    return diagnostic("the installer archive holds no program at " + install.program.string());
  }
  if (auto runnable = check_runnable(incoming / install.program); !runnable) return runnable;
  const auto says = archive_version(incoming);
  if (!says) return diagnostic("the installer archive does not say its version");
  if (*says != version) {
    return diagnostic("the installer archive holds version " + *says + ", not " + std::string(version));
  }
  // Recorded before the folder gets its name, so that a stop in between
  // leaves a folder the next attempt knows to be its own.
  add(record.placed, version);
  if (auto recorded = write_record(install.root, record); !recorded) return recorded;
  // Directories are replaced by delete-then-rename; no start runs this one
  // (it is neither on trial nor current, checked above).
  fs::remove_all(target, ec);
  if (ec) return system_error(target, ec);
  fs::rename(incoming, target, ec);
  if (ec) return system_error(target, ec);
  unfinished.keep();
  return sync_path(install.root);
}

Result<void> install_version(const UserInstall& install, std::string_view version) {
  const fs::path target = install.root / std::string(version);
  if (!parse_semver(version)) return diagnostic("version " + std::string(version) + " is not installed");
  if (auto runnable = check_runnable(target / install.program); !runnable) {
    return diagnostic("version " + std::string(version) + " cannot be installed: " + runnable.message());
  }
  const std::string previous = current_version(install.root);
  InstallRecord record = read_record(install.root);
  // Already installed, or already started: its trial, and the way back it names, stand.
  if (previous == version || (record.trial && record.trial->version == version)) return {};
  if (!parse_semver(previous)) {
    return diagnostic("the link " + (install.root / kCurrent).string() + " names no version");
  }
  record.trial = InstallRecord::Trial{.version = std::string(version), .previous = previous};
  return write_record(install.root, record);
}

StartDecision begin_start(const UserInstall& install) {
  InstallRecord record = read_record(install.root);
  if (!record.trial || record.trial->version == install.version || record.trial->previous != install.version ||
      current_version(install.root) != install.version) {
    return {};
  }
  const std::string next = record.trial->version;
  if (record.trial->handed_over) {
    log::warn("ota: version " + next + " did not finish starting; " + install.version + " runs on");
    abandon_trial(install);
    return {};
  }
  // Noted before the hand-over, so that a version that never gets as far as
  // its own start-up is found out by the next start.
  record.trial->handed_over = true;
  if (auto recorded = write_record(install.root, record); !recorded) {
    log::warn("ota: could not note the start of version " + next + ": " + recorded.message());
    return {};
  }
  return StartDecision{.hand_over_to = install.root / next / install.program};
}

void abandon_trial(const UserInstall& install) {
  InstallRecord record = read_record(install.root);
  if (!record.trial || (record.trial->version != install.version && record.trial->previous != install.version)) return;
  const std::string version = record.trial->version;
  add(record.failed, version);
  record.trial.reset();
  if (auto recorded = write_record(install.root, record); !recorded) {
    log::warn("ota: could not mark version " + version + " as failed: " + recorded.message());
    return;
  }
  log::warn("ota: version " + version + " failed to start; it is not offered again");
}

void finish_start(const UserInstall& install) {
  InstallRecord record = read_record(install.root);
  // The folders that are the updater's to remove: the ones it made, and the
  // one the version on trial replaces once it has started.
  std::vector<std::string> removable;
  bool changed = false;
  if (record.trial && record.trial->version == install.version) {
    if (auto switched = point_current(install.root, install.version); !switched) {
      log::warn("ota: version " + install.version + " started but could not take current: " + switched.message());
      return;
    }
    add(removable, record.trial->previous);
    record.trial.reset();
    changed = true;
  }
  if (current_version(install.root) != install.version) return;
  // A trial left over from before this version took `current` (a version it
  // replaced, or one that failed) has no way back to keep.
  if (record.trial) {
    record.trial.reset();
    changed = true;
  }
  for (const auto& name : record.placed) {
    if (name != install.version) add(removable, name);
  }
  changed = changed || !removable.empty();

  std::error_code ec;
  std::vector<std::string> kept;
  for (const auto& name : removable) {
    const fs::path folder = install.root / name;
    const auto status = fs::symlink_status(folder, ec);
    if (!fs::exists(status)) continue;
    if (!fs::is_directory(status)) continue;  // not a version folder of ours
    std::error_code removed;
    fs::remove_all(folder, removed);
    if (removed) {
      log::warn("ota: could not remove " + folder.string() + ": " + removed.message());
      kept.push_back(name);
    } else {
      log::info("ota: removed the previous version " + name);
    }
  }
  record.placed.erase(
      std::remove_if(record.placed.begin(), record.placed.end(),
                     [&](const std::string& name) { return name != install.version && !contains(kept, name); }),
      record.placed.end());
  for (const auto& name : kept) add(record.placed, name);

  for (const auto& entry : fs::directory_iterator(install.root, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kIncoming) && name != kNewLink && name != kNewRecord) continue;
    std::error_code removed;
    fs::remove_all(entry.path(), removed);
    if (removed) log::warn("ota: could not remove " + entry.path().string() + ": " + removed.message());
  }
  if (!changed) return;
  if (auto recorded = write_record(install.root, record); !recorded) {
    log::warn("ota: could not update " + (install.root / kRecord).string() + ": " + recorded.message());
  }
}

Result<HttpResponse> InstallerUpdater::get(const std::string& url, std::size_t limit, const std::string& too_large) {
  constexpr const char* kCancelled = "the request was cancelled because Gradewise is closing";
  if (m_stop.stop_requested()) return diagnostic(kCancelled);
  auto response = http_get(url, limit, too_large, m_options.http, m_stop.get_token());
  if (!response && m_stop.stop_requested()) return diagnostic(kCancelled);
  return response;
}

Result<std::optional<AvailableUpdate>> InstallerUpdater::check() {
  std::lock_guard lock(m_mutex);
  auto response = GW_TRY(get(m_options.feed_url, kFeedLimit, "the update feed is larger than 64 KiB"));
  if (response.status == 204) return std::optional<AvailableUpdate>();
  if (response.status < 200 || response.status > 299) {
    return diagnostic("the release server answered HTTP " + std::to_string(response.status) + " for the update feed");
  }
  auto feed = GW_TRY(parse_feed(response.body));
  std::optional<AvailableUpdate> update = GW_TRY(pick_update(feed, m_options.current_version, m_options.targets));
  if (update && contains(read_record(m_options.install.root).failed, update->version)) {
    log::info("ota: version " + update->version + " failed to start here before; it is not offered again");
    update.reset();
  }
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
  auto archive =
      GW_TRY(get(m_update->entry.url, kInstallerArchiveLimit, "the installer archive is larger than 256 MiB"));
  if (archive.status < 200 || archive.status > 299) {
    return diagnostic("the release server answered HTTP " + std::to_string(archive.status) +
                      " for the installer archive");
  }
  // Nothing is written before the archive is known to be ours, and to be the
  // installer of the version the feed names: the feed itself is not signed.
  if (auto verified =
          minisign::verify_base64(m_options.public_key, m_update->entry.signature, archive.body, "installer");
      !verified) {
    return verified;
  }
  const auto signature = GW_TRY(minisign::decode_base64_text(text::trimmed(m_update->entry.signature)));
  const auto signed_as = GW_TRY(minisign::parse_signature(signature)).trusted_comment;
  if (signed_as != std::string(kInstallerCommentPrefix) + std::string(version)) {
    return diagnostic("the installer is signed as \"" + signed_as + "\", not as the installer of version " +
                      std::string(version));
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
  return install_version(m_options.install, version);
}

Result<void> InstallerUpdater::download_and_install(std::string_view version) {
  std::lock_guard lock(m_mutex);
  if (auto downloaded = download_locked(version); !downloaded) return downloaded;
  return install_version(m_options.install, version);
}

}  // namespace gw::ota
