#include "ota/resolver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <future>
#include <map>
#include <thread>

#include "ota/testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using gw::ota::DownloadedBundle;
using gw::ota::Resolver;
using gw::ota::ResolverOptions;
using gw::ota::ResolverSetupSteps;
using namespace gw::ota::testing;
using namespace std::chrono_literals;

const fs::path kFixture = GW_OTA_FIXTURE_DIR;

gw::ota::Settings valid_settings() {
  return {.runtime_id = "gradewise/test/0000000000000000000000000000000000000000",
          .embedded_bundle_id = std::string(gw::ota::embedded_bundle().id),
          .manifest_url = "http://127.0.0.1:9/unused/manifest.json",
          .update_public_key = ""};
}

std::string sha256_token(const std::string& content) {
  unsigned char digest[32];
  unsigned int size = 0;
  EVP_Digest(content.data(), content.size(), digest, &size, EVP_sha256(), nullptr);
  unsigned char encoded[64] = {};
  EVP_EncodeBlock(encoded, digest, 32);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded)) + "'";
}

std::map<std::string, std::string> collect(gw::ota::AssetSource& source) {
  std::map<std::string, std::string> files;
  std::vector<std::string> order;
  source.iterate([&](std::string_view key, std::string_view content) {
    order.emplace_back(key);
    files.emplace(key, content);
  });
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  return files;
}

std::map<std::string, std::string> files_on_disk(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files.emplace("/" + entry.path().lexically_relative(root).generic_string(), read_file(entry.path()));
    }
  }
  return files;
}

TEST(EmbeddedBundle, ServesEveryFileAsBuiltWithScriptHashesInNameOrder) {
  const auto& bundle = gw::ota::embedded_bundle();
  EXPECT_THAT(std::string(bundle.id), ::testing::MatchesRegex("[0-9a-f]{40}"));

  gw::ota::EmbeddedSource source(bundle);
  const auto expected = files_on_disk(kFixture);
  EXPECT_EQ(collect(source), expected);  // includes an empty and a binary file
  for (const auto& [key, content] : expected) EXPECT_EQ(source.get(key), content) << key;
  EXPECT_EQ(source.get("/missing.html"), std::nullopt);
  EXPECT_EQ(source.get("index.html"), std::nullopt);  // the table is keyed by absolute path

  const std::vector<std::string> hashes = {sha256_token(expected.at("/assets/app.js")),
                                           sha256_token(expected.at("/assets/vendor.mjs"))};
  EXPECT_EQ(source.script_hashes("/index.html"), hashes);
  EXPECT_EQ(source.script_hashes("/about.html"), hashes);
}

// A downloaded bundle in a private folder, next to a file it must never serve.
class DownloadedFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bundle.id = "bundle-b";
    m_bundle.directory = m_temp.path() / "bundles" / "bundle-b";
    m_bundle.csp_script_hashes["/index.html"] = {"'sha256-b'"};
    write_file(m_bundle.directory / "index.html", "<p>B</p>");
    write_file(m_bundle.directory / "assets" / "app.js", "b();");
    write_file(m_bundle.directory / "ota.json", "{}");
    write_file(m_temp.path() / "bundles" / "secret.txt", "outside");
    write_file(m_temp.path() / "C:" / "secret.txt", "drive");
  }

  std::unique_ptr<Resolver> served_resolver() {
    auto resolver = std::make_unique<Resolver>(
        gw::ota::embedded_bundle(), valid_settings(),
        ResolverOptions{.settle_budget = 5s, .data_dir = [this] { return gw::Result<fs::path>(m_temp.path()); }},
        ResolverSetupSteps{.open_store = [this](const fs::path&) { return std::optional(m_bundle); }});
    resolver->setup();
    return resolver;
  }

  TempDir m_temp;
  DownloadedBundle m_bundle;
};

TEST_F(DownloadedFixture, PathRules) {
  auto resolver = served_resolver();
  const struct {
    const char* key;
    std::optional<std::string> content;
  } cases[] = {
      {"/index.html", "<p>B</p>"},
      {"index.html", "<p>B</p>"},
      {"////index.html", "<p>B</p>"},
      {"/./assets/./app.js", "b();"},
      {"/assets//app.js", "b();"},
      {"/../secret.txt", std::nullopt},
      {"/assets/../index.html", std::nullopt},
      {"/assets/../../secret.txt", std::nullopt},
      {"/C:/secret.txt", std::nullopt},
      {"/assets", std::nullopt},  // a directory is not a file
      {"/", std::nullopt},
      {"/missing.js", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolver->get(c.key), c.content) << c.key;
  }
  EXPECT_EQ(resolver->get(std::string_view("/index.html\0.js", 15)), std::nullopt);
}

TEST_F(DownloadedFixture, IteratesItsOwnFilesSortedAndSkipsLinkedFolders) {
  fs::create_directory_symlink(m_temp.path() / "C:", m_bundle.directory / "linked");
  auto resolver = served_resolver();
  std::map<std::string, std::string> expected = {
      {"/assets/app.js", "b();"}, {"/index.html", "<p>B</p>"}, {"/ota.json", "{}"}};
  EXPECT_EQ(collect(*resolver), expected);
}

TEST_F(DownloadedFixture, ScriptHashesComeOnlyFromItsOwnMap) {
  auto resolver = served_resolver();
  EXPECT_EQ(resolver->script_hashes("/index.html"), std::vector<std::string>{"'sha256-b'"});
  EXPECT_TRUE(resolver->script_hashes("/about.html").empty());
  EXPECT_TRUE(resolver->script_hashes("index.html").empty());  // exact key only
}

TEST_F(DownloadedFixture, FilesAreReadFreshOnEveryRequest) {
  auto resolver = served_resolver();
  EXPECT_EQ(resolver->get("/index.html"), "<p>B</p>");
  write_file(m_bundle.directory / "index.html", "<p>B2</p>");
  EXPECT_EQ(resolver->get("/index.html"), "<p>B2</p>");
  fs::remove(m_bundle.directory / "index.html");
  EXPECT_EQ(resolver->get("/index.html"), std::nullopt);  // never mixed with the embedded file
}

struct SetupRecord {
  int store_opens = 0;
  std::optional<fs::path> store_root;
  std::vector<std::optional<std::string>> updater_starts;
};

TEST(ResolverSetup, ServesTheStoresBundleAndStartsTheUpdaterWithItsId) {
  TempDir temp;
  LogCapture logs;
  SetupRecord record;
  DownloadedBundle bundle{.id = "b1", .directory = temp.path() / "b1", .csp_script_hashes = {}};
  write_file(bundle.directory / "index.html", "downloaded");
  Resolver resolver(gw::ota::embedded_bundle(), valid_settings(),
                    {.data_dir = [&] { return gw::Result<fs::path>(temp.path() / "data"); }},
                    {.open_store =
                         [&](const fs::path& root) {
                           ++record.store_opens;
                           record.store_root = root;
                           return std::optional(bundle);
                         },
                     .start_updater = [&](const auto& id) { record.updater_starts.push_back(id); }});
  resolver.setup();
  EXPECT_EQ(record.store_root, temp.path() / "data" / "ota");
  EXPECT_EQ(record.updater_starts, (std::vector<std::optional<std::string>>{"b1"}));
  EXPECT_EQ(resolver.get("/index.html"), "downloaded");
  EXPECT_TRUE(logs.lines().empty());
}

TEST(ResolverSetup, WithoutADataFolderServesTheEmbeddedBundleAndStartsNothing) {
  LogCapture logs;
  SetupRecord record;
  Resolver resolver(gw::ota::embedded_bundle(), valid_settings(),
                    {.data_dir = [] { return gw::Result<fs::path>(gw::fail("HOME is not set")); }},
                    {.open_store =
                         [&](const fs::path&) {
                           ++record.store_opens;
                           return std::optional<DownloadedBundle>();
                         },
                     .start_updater = [&](const auto& id) { record.updater_starts.push_back(id); }});
  resolver.setup();
  EXPECT_EQ(record.store_opens, 0);
  EXPECT_TRUE(record.updater_starts.empty());
  EXPECT_EQ(logs.lines(),
            (std::vector<LogLine>{
                {gw::log::Level::Warning, "ota: no app data dir, serving the embedded bundle: HOME is not set"}}));
  EXPECT_EQ(resolver.get("/index.html"), gw::ota::embedded_bundle().get("/index.html"));
}

// Set-up whose store opening blocks until the test lets it go.
class SlowSetup : public ::testing::Test {
 protected:
  SlowSetup() {
    m_bundle = {.id = "late", .directory = m_temp.path() / "late", .csp_script_hashes = {}};
    write_file(m_bundle.directory / "index.html", "late bundle");
  }

  std::unique_ptr<Resolver> make(std::chrono::milliseconds budget) {
    return std::make_unique<Resolver>(
        gw::ota::embedded_bundle(), valid_settings(),
        ResolverOptions{.settle_budget = budget, .data_dir = [this] { return gw::Result<fs::path>(m_temp.path()); }},
        ResolverSetupSteps{.open_store =
                               [this](const fs::path&) {
                                 m_store_entered.set_value();
                                 m_release.get_future().wait();
                                 return std::optional(m_bundle);
                               },
                           .start_updater = [this](const auto& id) { m_updater_starts.push_back(id); }});
  }

  TempDir m_temp;
  DownloadedBundle m_bundle;
  std::promise<void> m_store_entered;
  std::promise<void> m_release;
  std::vector<std::optional<std::string>> m_updater_starts;
};

TEST_F(SlowSetup, RequestThatOutwaitsTheBudgetSettlesOnTheEmbeddedBundleForGood) {
  LogCapture logs;
  auto resolver = make(50ms);
  std::thread setup([&] { resolver->setup(); });
  m_store_entered.get_future().wait();

  const auto embedded_index = gw::ota::embedded_bundle().get("/index.html");
  EXPECT_EQ(resolver->get("/index.html"), embedded_index);  // waited out the budget
  EXPECT_TRUE(logs.lines().empty());

  m_release.set_value();
  setup.join();
  EXPECT_EQ(logs.lines(),
            (std::vector<LogLine>{
                {gw::log::Level::Warning, "ota: setup finished after requests settled on the embedded bundle"}}));
  EXPECT_EQ(resolver->get("/index.html"), embedded_index);
  EXPECT_EQ(resolver->script_hashes("/index.html").size(), gw::ota::embedded_bundle().script_hashes.size());
  // The updater must not treat the dropped bundle as the one being served.
  EXPECT_EQ(m_updater_starts, (std::vector<std::optional<std::string>>{std::nullopt}));
  EXPECT_EQ(logs.lines().size(), 1u);
}

TEST_F(SlowSetup, RequestsWaitingWithinTheBudgetGetTheSettledBundle) {
  LogCapture logs;
  auto resolver = make(30s);
  std::thread setup([&] { resolver->setup(); });
  m_store_entered.get_future().wait();

  std::vector<std::future<std::optional<std::string>>> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(std::async(std::launch::async, [&] { return resolver->get("/index.html"); }));
  }
  m_release.set_value();
  setup.join();
  for (auto& request : waiting) EXPECT_EQ(request.get(), "late bundle");
  EXPECT_EQ(m_updater_starts, (std::vector<std::optional<std::string>>{"late"}));
  EXPECT_TRUE(logs.lines().empty());
}

TEST(AssetSourceFactory, ServesTheBundleTheStoreHoldsWithItsOwnScriptHashes) {
  TempDir temp;
  LogCapture logs;
  const auto settings = valid_settings();
  const fs::path store = temp.path() / "ota" / settings.embedded_bundle_id;
  write_file(store / "bundles" / "B" / "index.html", "<p>B</p>");
  write_file(
      store / "bundles" / "B" / "ota.json",
      R"({"runtime":")" + settings.runtime_id + R"(","bundle":"B","cspScriptHashes":{"/index.html":["'sha256-b'"]}})");
  write_file(store / "next", "B");
  write_file(temp.path() / "ota" / "old-store" / "current", "A");

  auto source = gw::ota::make_asset_source(
      gw::ota::embedded_bundle(), settings,
      {.first_check_delay = std::chrono::hours(1), .data_dir = [&] { return gw::Result<fs::path>(temp.path()); }});
  source->setup();
  EXPECT_EQ(source->get("/index.html"), "<p>B</p>");
  EXPECT_EQ(source->get("/assets/app.js"), std::nullopt);  // never mixed with embedded files
  EXPECT_EQ(source->script_hashes("/index.html"), std::vector<std::string>{"'sha256-b'"});
  EXPECT_TRUE(source->script_hashes("/about.html").empty());
  EXPECT_EQ(read_file(store / "current"), "B");
  EXPECT_FALSE(fs::exists(temp.path() / "ota" / "old-store"));
  EXPECT_TRUE(logs.lines().empty());
  source.reset();  // stops the updater that set-up started
}

TEST(AssetSourceFactory, InvalidSettingsServeTheEmbeddedBundleWithoutAStore) {
  TempDir temp;
  for (const auto& bad_id : {std::string(129, 'a'), std::string(".starts-with-dot")}) {
    auto settings = valid_settings();
    settings.embedded_bundle_id = bad_id;
    auto source = gw::ota::make_asset_source(gw::ota::embedded_bundle(), settings,
                                             {.data_dir = [&] { return gw::Result<fs::path>(temp.path()); }});
    EXPECT_EQ(dynamic_cast<Resolver*>(source.get()), nullptr);
    source->setup();
    EXPECT_EQ(source->get("/index.html"), gw::ota::embedded_bundle().get("/index.html"));
    EXPECT_FALSE(fs::exists(temp.path() / "ota"));
  }
  auto source = gw::ota::make_asset_source(gw::ota::embedded_bundle(), valid_settings());
  EXPECT_NE(dynamic_cast<Resolver*>(source.get()), nullptr);
}

}  // namespace
