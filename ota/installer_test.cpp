#include "ota/installer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "ota/testing/release_fixture.h"

namespace {

namespace fs = std::filesystem;
using gw::ota::AvailableUpdate;
using gw::ota::Installation;
using gw::ota::InstallerUpdater;
using gw::ota::UserInstall;
using namespace gw::ota::testing;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Kind = ArchiveEntry::Kind;

TEST(SemVerTest, OrdersVersionsAsSemanticVersioningDoes) {
  const struct {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"0.0.41", "0.0.41", 0},
      {"0.0.42", "0.0.41", 1},
      {"0.0.10", "0.0.9", 1},  // numbers, not text
      {"0.1.0", "0.0.99", 1},
      {"2.0.0", "10.0.0", -1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.beta", "1.0.0-beta", -1},
      {"1.0.0-2", "1.0.0-11", -1},
      {"1.0.0-11", "1.0.0-alpha", -1},  // numeric identifiers come first
      {"1.0.0+build.7", "1.0.0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const auto a = gw::ota::parse_semver(c.a);
    const auto b = gw::ota::parse_semver(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(gw::ota::compare(*a, *b), c.order);
    EXPECT_EQ(gw::ota::compare(*b, *a), -c.order);
  }
}

TEST(SemVerTest, RefusesWhatIsNotASemanticVersion) {
  for (const char* text : {"", "0.0", "0.0.41.1", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b", "v1.0.0", "1.0.0+",
                           "../1.0.0", "1.0.0/x", "1.0.0 ", "1.-1.0", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(gw::ota::parse_semver(text)) << text;
  }
}

// The feed members a case changes, over a valid feed for version 0.0.42.
struct FeedCase {
  const char* name;
  nlohmann::json feed;
  std::vector<std::string> targets;
  std::optional<std::string> url;  // the installer picked; nullopt: no update
  const char* error = nullptr;     // part of the error message
};

nlohmann::json entry(const std::string& url) { return {{"url", url}, {"signature", "c2ln"}}; }

TEST(UpdateFeedTest, PicksTheInstallerForThisPlatform) {
  const std::vector<std::string> linux_targets = {"linux-x86_64"};
  const std::vector<std::string> windows_targets = {"windows-x86_64-nsis", "windows-x86_64"};
  const FeedCase cases[] = {
      {"the running version",
       {{"version", "0.0.41"}, {"platforms", {{"linux-x86_64", entry("L")}}}},
       linux_targets,
       std::nullopt},
      {"an older version",
       {{"version", "0.0.9"}, {"platforms", {{"linux-x86_64", entry("L")}}}},
       linux_targets,
       std::nullopt},
      {"a newer version",
       {{"version", "0.0.42"},
        {"notes", "Faster"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms", {{"windows-x86_64", entry("W")}, {"linux-x86_64", entry("L")}}}},
       linux_targets,
       "L"},
      {"the first key wins",
       {{"version", "0.0.42"}, {"platforms", {{"windows-x86_64", entry("W")}, {"windows-x86_64-nsis", entry("N")}}}},
       windows_targets,
       "N"},
      {"the fallback key",
       {{"version", "0.0.42"}, {"platforms", {{"windows-x86_64", entry("W")}}}},
       windows_targets,
       "W"},
      {"one installer for all", {{"version", "0.0.42"}, {"url", "A"}, {"signature", "c2ln"}}, linux_targets, "A"},
      {"another platform only",
       {{"version", "0.0.42"}, {"platforms", {{"windows-x86_64", entry("W")}}}},
       linux_targets,
       std::nullopt,
       "no installer for linux-x86_64"},
      {"no installer at all", {{"version", "0.0.42"}}, linux_targets, std::nullopt, "no installer"},
      {"a version that is not one",
       {{"version", "latest"}, {"url", "A"}, {"signature", "c2ln"}},
       linux_targets,
       std::nullopt,
       "not a semantic version"},
      {"a number for the version", {{"version", 42}}, linux_targets, std::nullopt, "version must be a string"},
      {"an entry without signature",
       {{"version", "0.0.42"}, {"platforms", {{"linux-x86_64", {{"url", "L"}}}}}},
       linux_targets,
       std::nullopt,
       "needs a string signature"},
      {"platforms as a list",
       {{"version", "0.0.42"}, {"platforms", nlohmann::json::array()}},
       linux_targets,
       std::nullopt,
       "platforms must be an object"},
      {"notes as a number",
       {{"version", "0.0.42"}, {"notes", 1}, {"url", "A"}, {"signature", "c2ln"}},
       linux_targets,
       std::nullopt,
       "notes must be a string"},
      {"not an object", nlohmann::json::array({"0.0.42"}), linux_targets, std::nullopt, "not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto feed = gw::ota::parse_feed(c.feed.dump());
    auto update = feed ? gw::ota::pick_update(*feed, "0.0.41", c.targets)
                       : gw::Result<std::optional<AvailableUpdate>>(feed.error());
    if (c.error) {
      ASSERT_FALSE(update);
      EXPECT_THAT(update.message(), HasSubstr(c.error));
      continue;
    }
    ASSERT_TRUE(update) << update.message();
    ASSERT_EQ(update->has_value(), c.url.has_value());
    if (!c.url) continue;
    EXPECT_EQ((*update)->version, "0.0.42");
    EXPECT_EQ((*update)->entry.url, *c.url);
  }
  EXPECT_FALSE(gw::ota::parse_feed("{\"version\":"));
}

TEST(InstallationTest, TellsHowTheRunningProgramWasInstalled) {
  TempDir temp;
  const fs::path root = temp.path() / "lib" / "gradewise";
  fs::create_directories(root / "0.0.41" / "bin");
  fs::create_directory_symlink("0.0.41", root / "current");
  const fs::path loose = temp.path() / "loose" / "nightly" / "bin";
  fs::create_directories(loose);

  const auto per_user = gw::ota::detect_installation(root / "0.0.41" / "bin" / "gradewise");
  ASSERT_EQ(per_user.kind, Installation::Kind::PerUser);
  EXPECT_EQ(per_user.user->root, root);
  EXPECT_EQ(per_user.user->version, "0.0.41");
  EXPECT_EQ(per_user.user->program, fs::path("bin/gradewise"));
  EXPECT_EQ(gw::ota::current_program(*per_user.user), root / "current" / "bin" / "gradewise");

  EXPECT_EQ(gw::ota::detect_installation("/usr/bin/gradewise").kind, Installation::Kind::Package);
  EXPECT_EQ(gw::ota::detect_installation("/usr/lib/gradewise/bin/gradewise").kind, Installation::Kind::Package);
  // No `current` beside it, or a folder that is not a version: not ours to update.
  EXPECT_EQ(gw::ota::detect_installation(temp.path() / "build" / "0.0.41" / "bin" / "gradewise").kind,
            Installation::Kind::Unmanaged);
  EXPECT_EQ(gw::ota::detect_installation(loose / "gradewise").kind, Installation::Kind::Unmanaged);
}

class InstallerUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_key.ok() && m_other_key.ok()) << "minisign could not make a key";
    write_file(root() / "0.0.41" / "bin" / "gradewise", "#!/bin/sh\necho 0.0.41\n");
    fs::create_directory_symlink("0.0.41", root() / "current");
  }

  fs::path root() const { return m_temp.path() / "gradewise"; }
  UserInstall install() const { return {.root = root(), .version = "0.0.41"}; }

  InstallerUpdater updater() {
    return InstallerUpdater({.feed_url = m_server.url("/gradewise/latest.json"),
                             .public_key = m_key.public_key_base64(),
                             .current_version = "0.0.41",
                             .install = install(),
                             .http = {.total = 20s, .stall = 2s}});
  }

  static std::vector<ArchiveEntry> program_entries(const std::string& version) {
    return {{.path = "bin", .kind = Kind::Directory},
            {.path = "bin/gradewise", .content = "#!/bin/sh\necho " + version + "\n", .perm = 0755},
            {.path = "share/applications/com.brightfold.gradewise.desktop", .content = "[Desktop Entry]\n"}};
  }

  // Publishes `entries` as version `version`'s archive, signed by `signer`.
  void publish(const std::string& version, const std::vector<ArchiveEntry>& entries, const SigningKey& signer) {
    const std::string archive = make_tar_gz(entries);
    const std::string path = "/gradewise/gradewise-" + version + ".tar.gz";
    m_server.set(path, {.body = archive});
    const nlohmann::json feed = {
        {"version", version},
        {"platforms", {{"linux-x86_64", {{"url", m_server.url(path)}, {"signature", signer.sign(archive)}}}}}};
    m_server.set("/gradewise/latest.json", {.body = feed.dump()});
  }

  fs::path current() const { return fs::read_symlink(root() / "current"); }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir m_temp;
  SigningKey m_key{m_temp.path() / "key"};
  SigningKey m_other_key{m_temp.path() / "other-key"};
  ReleaseServer m_server;
};

TEST_F(InstallerUpdaterTest, InstallsANewerVersionBesideTheRunningOneAndSwitchesCurrent) {
  publish("0.0.42", program_entries("0.0.42"), m_key);
  auto component = updater();
  auto update = component.check();
  ASSERT_TRUE(update) << update.message();
  ASSERT_TRUE(update->has_value());
  EXPECT_EQ((*update)->version, "0.0.42");

  auto done = component.download_and_install("0.0.42");
  ASSERT_TRUE(done) << done.message();
  EXPECT_EQ(current(), fs::path("0.0.42"));
  EXPECT_EQ(read_file(root() / "current" / "bin" / "gradewise"), "#!/bin/sh\necho 0.0.42\n");
  struct stat info {};
  ASSERT_EQ(::stat((root() / "current" / "bin" / "gradewise").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u) << "the program lost its executable bit";
  EXPECT_EQ(read_file(root() / "0.0.41" / "bin" / "gradewise"), "#!/bin/sh\necho 0.0.41\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"0.0.41", "0.0.42", "current"}));

  // A page reloaded before the restart finds the same update again; the
  // switched-in folder is kept rather than replaced under `current`.
  struct stat placed {};
  ASSERT_EQ(::stat((root() / "0.0.42").c_str(), &placed), 0);
  ASSERT_TRUE(component.check());
  done = component.download_and_install("0.0.42");
  ASSERT_TRUE(done) << done.message();
  EXPECT_EQ(current(), fs::path("0.0.42"));
  struct stat again {};
  ASSERT_EQ(::stat((root() / "0.0.42").c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, placed.st_ino);
  EXPECT_EQ(entries(), (std::vector<std::string>{"0.0.41", "0.0.42", "current"}));
}

TEST_F(InstallerUpdaterTest, DownloadsThenInstallsInTwoSteps) {
  publish("0.0.42", program_entries("0.0.42"), m_key);
  auto component = updater();
  ASSERT_TRUE(component.check());
  EXPECT_FALSE(component.install("0.0.42")) << "installed before it was downloaded";
  ASSERT_TRUE(component.download("0.0.42"));
  EXPECT_EQ(current(), fs::path("0.0.41"));
  ASSERT_TRUE(component.install("0.0.42"));
  EXPECT_EQ(current(), fs::path("0.0.42"));
}

// A feed read over HTTPS names its installer over HTTPS, and no feed sends
// the updater anywhere but HTTP or HTTPS; what a refused feed says is logged
// on one line.
TEST_F(InstallerUpdaterTest, TheFeedNamesNoInstallerWeakerThanItself) {
  TestCertificate certificate(m_temp.path() / "tls");
  ASSERT_TRUE(certificate.ok()) << "openssl could not make a certificate";
  ReleaseServer secure(&certificate);
  const std::string archive = make_tar_gz(program_entries("0.0.42"));
  for (auto* server : {&m_server, &secure}) server->set("/i.tar.gz", {.body = archive});
  const struct {
    const char* name;
    std::string feed_url;
    std::string installer_url;
    std::string version;
    std::string refusal;  // empty when the update is found
  } cases[] = {
      {"https feed, https installer", secure.url("/latest.json"), secure.url("/i.tar.gz"), "0.0.42", ""},
      {"https feed, plain http installer", secure.url("/latest.json"), m_server.url("/i.tar.gz"), "0.0.42",
       "refused the plain-HTTP installer address named over HTTPS: " + m_server.url("/i.tar.gz")},
      {"plain feed, file installer", m_server.url("/latest.json"), "file:///etc/passwd", "0.0.42",
       "the installer address is neither HTTP nor HTTPS: file:///etc/passwd"},
      {"a version forging a log line", m_server.url("/latest.json"), m_server.url("/i.tar.gz"),
       "0.0.42\nota: version 9.9.9 starts from the next launch",
       "the update feed's version 0.0.42\\nota: version 9.9.9 starts from the next launch is not a semantic "
       "version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json feed = {
        {"version", c.version},
        {"platforms", {{"linux-x86_64", {{"url", c.installer_url}, {"signature", m_key.sign(archive)}}}}}};
    for (auto* server : {&m_server, &secure}) server->set("/latest.json", {.body = feed.dump()});
    InstallerUpdater component({.feed_url = c.feed_url,
                                .public_key = m_key.public_key_base64(),
                                .current_version = "0.0.41",
                                .install = install(),
                                .http = {.total = 20s, .stall = 2s, .ca_file = certificate.cert_path()}});
    const int plain_fetches = m_server.count("/i.tar.gz");
    auto update = component.check();
    if (c.refusal.empty()) {
      ASSERT_TRUE(update) << update.message();
      EXPECT_TRUE(update->has_value());
      continue;
    }
    ASSERT_FALSE(update);
    EXPECT_EQ(update.message(), c.refusal);
    EXPECT_FALSE(component.download("0.0.42"));
    EXPECT_EQ(m_server.count("/i.tar.gz"), plain_fetches);
    EXPECT_EQ(entries(), (std::vector<std::string>{"0.0.41", "current"}));
  }
}

TEST(UpdateFeedTest, WhatTheFeedSaysIsEscapedInItsErrors) {
  const struct {
    std::string feed;
    std::string message;
  } cases[] = {
      {R"({"version":"0.0.42","platforms":{"linux\u001b[2J":5}})",
       "malformed update feed: platform linux\\x1B[2J must be an object"},
      {"{\"version\xC2\x9B\": tru\xC2\x9B}", "malformed update feed: "},
  };
  for (const auto& c : cases) {
    auto feed = gw::ota::parse_feed(c.feed);
    ASSERT_FALSE(feed);
    EXPECT_THAT(feed.message(), ::testing::StartsWith(c.message));
    EXPECT_EQ(feed.message().find_first_of("\x1B\n"), std::string::npos) << feed.message();
    EXPECT_EQ(feed.message().find("\xC2\x9B"), std::string::npos) << feed.message();
    EXPECT_TRUE(gw::text::is_valid_utf8(feed.message())) << feed.message();
  }
}

TEST_F(InstallerUpdaterTest, NoUpdateLeavesEverythingAsItIs) {
  const struct {
    const char* name;
    ReleaseServer::Answer feed;
    bool fails;
  } cases[] = {
      {"204", {.status = 204}, false},
      {"the running version", {.body = R"({"version":"0.0.41","url":"u","signature":"s"})"}, false},
      {"404", {.status = 404}, true},
      {"a malformed feed", {.body = "<html>latest</html>"}, true},
      {"a feed for another platform",
       {.body = R"({"version":"0.0.42","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})"},
       true},
      {"a feed of 70 000 bytes", {.body = R"({"version":"0.0.42","notes":")" + std::string(70000, 'x') + "\"}"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_server.set("/gradewise/latest.json", c.feed);
    auto component = updater();
    auto update = component.check();
    EXPECT_EQ(!update, c.fails) << (update ? "" : update.message());
    if (update) {
      EXPECT_FALSE(update->has_value());
    }
    EXPECT_FALSE(component.download_and_install("0.0.42"));
    EXPECT_EQ(current(), fs::path("0.0.41"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"0.0.41", "current"}));
  }
}

TEST_F(InstallerUpdaterTest, ABadArchiveIsNeverSwitchedIn) {
  std::vector<ArchiveEntry> with_link = program_entries("0.0.42");
  with_link.push_back({.path = "bin/sh", .content = "/bin/sh", .kind = Kind::Symlink});
  const struct {
    const char* name;
    std::vector<ArchiveEntry> entries;
    const SigningKey* signer;
    const char* error;
    std::vector<std::string> left;  // what the root holds afterwards
  } cases[] = {
      {"another key's signature",
       program_entries("0.0.42"),
       &m_other_key,
       "signature made with key",
       {"0.0.41", "current"}},
      {"a link inside", with_link, &m_key, "archive contains links", {".incoming-0.0.42", "0.0.41", "current"}},
      {"no program",
       {{.path = "README", .content = "hello"}},
       &m_key,
       "no program at bin/gradewise",
       {".incoming-0.0.42", "0.0.41", "current"}},
      {"an entry climbing out",
       {{.path = "../0.0.41/bin/gradewise", .content = "evil"}},
       &m_key,
       "leaves the bundle",
       {".incoming-0.0.42", "0.0.41", "current"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish("0.0.42", c.entries, *c.signer);
    auto component = updater();
    ASSERT_TRUE(component.check());
    auto done = component.download_and_install("0.0.42");
    ASSERT_FALSE(done);
    EXPECT_THAT(done.message(), HasSubstr(c.error));
    EXPECT_EQ(current(), fs::path("0.0.41"));
    EXPECT_EQ(read_file(root() / "0.0.41" / "bin" / "gradewise"), "#!/bin/sh\necho 0.0.41\n");
    EXPECT_EQ(entries(), c.left);
    // What a stopped update leaves is cleared once the running version has started.
    gw::ota::remove_previous(install());
  }
}

TEST_F(InstallerUpdaterTest, OnlyTheCheckedVersionIsDownloaded) {
  publish("0.0.42", program_entries("0.0.42"), m_key);
  auto component = updater();
  EXPECT_FALSE(component.download_and_install("0.0.42")) << "downloaded before any check";
  ASSERT_TRUE(component.check());
  auto done = component.download_and_install("0.0.43");
  ASSERT_FALSE(done);
  EXPECT_THAT(done.message(), HasSubstr("no update to version 0.0.43"));
  EXPECT_EQ(current(), fs::path("0.0.41"));
}

TEST_F(InstallerUpdaterTest, TheStartedVersionRemovesTheOnesItReplaced) {
  write_file(root() / "0.0.40" / "bin" / "gradewise", "old");
  write_file(root() / ".incoming-0.0.43" / "bin" / "gradewise", "half");
  fs::create_symlink("0.0.40", root() / ".current.new");
  write_file(root() / "notes.txt", "the user's");
  write_file(root() / "backup" / "file", "the user's");

  // Started through an old link, before the switch: nothing goes.
  UserInstall old_one = install();
  old_one.version = "0.0.40";
  gw::ota::remove_previous(old_one);
  EXPECT_EQ(entries(), (std::vector<std::string>{".current.new", ".incoming-0.0.43", "0.0.40", "0.0.41", "backup",
                                                 "current", "notes.txt"}));

  gw::ota::remove_previous(install());
  EXPECT_EQ(entries(), (std::vector<std::string>{"0.0.41", "backup", "current", "notes.txt"}));
}

}  // namespace
