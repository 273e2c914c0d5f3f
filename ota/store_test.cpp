#include "ota/store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ota/testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using gw::ota::Store;
using namespace gw::ota::testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kRuntime = "gradewise/test/1111111111111111111111111111111111111111";
constexpr const char* kEmbedded = "2222222222222222222222222222222222222222";

std::string metadata_json(const std::string& runtime, const std::string& bundle, const std::string& extra = "") {
  return R"({"runtime":")" + runtime + R"(","bundle":")" + bundle + "\"" + extra + "}";
}

void make_bundle(const fs::path& dir, const std::string& id, const std::string& runtime = kRuntime,
                 const std::string& extra = "") {
  write_file(dir / "index.html", "<p>" + id + "</p>");
  write_file(dir / "assets" / "app.js", "run('" + id + "');");
  write_file(dir / "ota.json", metadata_json(runtime, id, extra));
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class StoreTest : public ::testing::Test {
 protected:
  fs::path root() const { return m_temp.path() / "ota"; }
  fs::path dir() const { return root() / kEmbedded; }
  fs::path bundle_dir(const std::string& id) const { return dir() / "bundles" / id; }
  gw::ota::Settings settings() const {
    return {.runtime_id = kRuntime, .embedded_bundle_id = kEmbedded, .manifest_url = {}, .update_public_key = {}};
  }
  std::optional<gw::ota::DownloadedBundle> open() { return Store::open(root(), settings()); }
  Store store() const { return Store(dir(), kRuntime); }

  TempDir m_temp;
  LogCapture m_logs;
};

TEST_F(StoreTest, OpenLeavesOnlyTheCurrentStoreDirectory) {
  make_bundle(root() / "0000000000000000000000000000000000000001" / "bundles" / "old", "old");
  write_file(root() / "0000000000000000000000000000000000000002" / "current", "old");
  write_file(root() / "stray.txt", "x");
  make_bundle(bundle_dir("A"), "A");
  write_file(dir() / "current", "A");

  auto served = open();
  ASSERT_TRUE(served);
  EXPECT_EQ(served->id, "A");
  EXPECT_EQ(entries(root()), std::vector<std::string>{kEmbedded});
  EXPECT_TRUE(m_logs.lines().empty());
}

TEST_F(StoreTest, OpenPromotesNextAndPrunesEverythingElse) {
  make_bundle(bundle_dir("A"), "A");
  make_bundle(bundle_dir("B"), "B", kRuntime, R"(,"cspScriptHashes":{"/index.html":["'sha256-x'"],"/b.html":[]})");
  write_file(dir() / "current", "A");
  write_file(dir() / "next", "B");
  write_file(dir() / "next.tmp", "A");
  write_file(dir() / "staging" / "index.html", "partial");
  write_file(dir() / "bundles" / "stray", "x");

  auto served = open();
  ASSERT_TRUE(served);
  EXPECT_EQ(served->id, "B");
  EXPECT_EQ(served->directory, bundle_dir("B"));
  EXPECT_EQ(served->csp_script_hashes.at("/index.html"), std::vector<std::string>{"'sha256-x'"});
  EXPECT_TRUE(served->csp_script_hashes.at("/b.html").empty());
  EXPECT_EQ(read_file(dir() / "current"), "B");
  EXPECT_EQ(entries(dir()), (std::vector<std::string>{"bundles", "current"}));
  EXPECT_EQ(entries(dir() / "bundles"), std::vector<std::string>{"B"});
}

// What one open makes of `current`/`next` pointing at a bundle directory
// whose content is wrong, and the warning it logs.
TEST_F(StoreTest, DroppedBundlesServeTheEmbeddedOneAndAreRemoved) {
  const struct {
    const char* name;
    const char* pointer_file;
    std::string pointer;
    std::string dir_id;
    std::optional<std::string> ota_json;  // nullopt: no ota.json
    bool index = true;
    std::string warning;
  } cases[] = {
      {"lower-case next, upper-case metadata", "next", "abc", "abc", metadata_json(kRuntime, "ABC"), true,
       "ota: dropping bundle abc: expected bundle abc, found ABC"},
      {"another runtime", "current", "B", "B", metadata_json("gradewise/test/other", "B"), true,
       std::string("ota: dropping bundle B: bundle is for runtime gradewise/test/other, not ") + kRuntime},
      {"no index.html", "current", "B", "B", metadata_json(kRuntime, "B"), false,
       "ota: dropping bundle B: bundle has no index.html"},
      {"no ota.json", "current", "B", "B", std::nullopt, true, "ota: dropping bundle B: No such file or directory"},
      {"no directory", "current", "B", "elsewhere", metadata_json(kRuntime, "elsewhere"), true,
       "ota: dropping bundle B: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root());
    m_logs.clear();
    write_file(bundle_dir(c.dir_id) / "assets" / "a.js", "a");
    if (c.index) write_file(bundle_dir(c.dir_id) / "index.html", "x");
    if (c.ota_json) write_file(bundle_dir(c.dir_id) / "ota.json", *c.ota_json);
    write_file(dir() / c.pointer_file, c.pointer);

    EXPECT_EQ(open(), std::nullopt);
    EXPECT_EQ(m_logs.lines(), (std::vector<LogLine>{{gw::log::Level::Warning, c.warning}}));
    EXPECT_FALSE(fs::exists(dir() / "current"));
    EXPECT_FALSE(fs::exists(dir() / "next"));
    EXPECT_TRUE(entries(dir() / "bundles").empty());
  }
}

TEST_F(StoreTest, UnreadableMetadataIsReportedWithTheParsersMessage) {
  make_bundle(bundle_dir("B"), "B");
  write_file(bundle_dir("B") / "ota.json", "{\"runtime\": ");
  write_file(dir() / "current", "B");
  EXPECT_EQ(open(), std::nullopt);
  ASSERT_EQ(m_logs.lines().size(), 1u);
  EXPECT_THAT(m_logs.lines()[0].text, StartsWith("ota: dropping bundle B: unreadable ota.json: "));
}

TEST_F(StoreTest, PointerFilesAreTrimmedAndValidated) {
  make_bundle(bundle_dir("A"), "A");
  const struct {
    std::string content;
    bool serves_a;
  } cases[] = {
      {"A", true}, {"A\n", true}, {"  A\r\n", true}, {"", false}, {"\n", false}, {"A B", false}, {"../A", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("current = \"" + c.content + "\"");
    write_file(dir() / "current", c.content);
    auto served = open();
    EXPECT_EQ(served.has_value(), c.serves_a);
    EXPECT_EQ(fs::exists(dir() / "current"), c.serves_a);
    if (!c.serves_a) make_bundle(bundle_dir("A"), "A");  // pruned by the failed open
  }
  EXPECT_TRUE(m_logs.lines().empty());  // unusable pointers are not warnings
}

TEST_F(StoreTest, EmptyNextServesTheEmbeddedBundleAndRemovesCurrent) {
  make_bundle(bundle_dir("A"), "A");
  write_file(dir() / "current", "A");
  write_file(dir() / "next", "");
  EXPECT_EQ(open(), std::nullopt);
  EXPECT_FALSE(fs::exists(dir() / "current"));
  EXPECT_FALSE(fs::exists(bundle_dir("A")));
  EXPECT_TRUE(m_logs.lines().empty());
}

// Another process's updater holds the store: this launch's open changes
// nothing in it, serves what `current` names, and leaves a store directory
// of another build alone while its program holds it.
TEST_F(StoreTest, OpenLeavesAStoreThatAnotherHoldsAsItIs) {
  const fs::path other_build = root() / "0000000000000000000000000000000000000001";
  make_bundle(other_build / "bundles" / "old", "old");
  make_bundle(bundle_dir("A"), "A");
  make_bundle(bundle_dir("B"), "B");
  make_bundle(bundle_dir("C"), "C");
  write_file(dir() / "current", "A");
  write_file(dir() / "next", "B");
  write_file(dir() / "next.tmp", "C");
  write_file(dir() / "staging" / "index.html", "being unpacked");
  {
    auto held = store().try_lock();
    auto other_held = gw::ota::StoreLock::try_take(other_build);
    ASSERT_TRUE(held.ok() && held->has_value());
    ASSERT_TRUE(other_held.ok() && other_held->has_value());
    EXPECT_FALSE(store().try_lock()->has_value());  // a second holder in this process waits its turn too

    auto served = open();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->id, "A");
    EXPECT_EQ(m_logs.texts(),
              std::vector<std::string>{"ota: another process is changing the bundle store; it stays as it is until the "
                                       "next launch"});
    EXPECT_EQ(entries(dir()), (std::vector<std::string>{"bundles", "current", "next", "next.tmp", "staging"}));
    EXPECT_EQ(entries(dir() / "bundles"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(read_file(dir() / "staging" / "index.html"), "being unpacked");
    EXPECT_TRUE(fs::exists(other_build / "bundles" / "old" / "index.html"));
  }
  // Once released, the next open applies and prunes as always.
  auto served = open();
  ASSERT_TRUE(served);
  EXPECT_EQ(served->id, "B");
  EXPECT_EQ(entries(root()), std::vector<std::string>{kEmbedded});
  EXPECT_EQ(entries(dir() / "bundles"), std::vector<std::string>{"B"});
}

TEST_F(StoreTest, OpenWithoutAnyStoreCreatesNothing) {
  EXPECT_EQ(open(), std::nullopt);
  EXPECT_FALSE(fs::exists(root()));
}

TEST_F(StoreTest, MetadataWithoutScriptHashesIsValid) {
  make_bundle(bundle_dir("A"), "A");
  auto loaded = gw::ota::load_bundle(bundle_dir("A"), kRuntime, "A");
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_TRUE(loaded->csp_script_hashes.empty());
}

TEST(Metadata, RejectsWrongShapes) {
  const char* bad[] = {
      "[]",
      R"({"bundle":"A"})",
      R"({"runtime":"r"})",
      R"({"runtime":1,"bundle":"A"})",
      R"({"runtime":"r","bundle":"A","cspScriptHashes":[]})",
      R"({"runtime":"r","bundle":"A","cspScriptHashes":{"/index.html":"x"}})",
      R"({"runtime":"r","bundle":"A","cspScriptHashes":{"/index.html":[1]}})",
      "",
  };
  for (const char* json : bad) {
    auto parsed = gw::ota::parse_metadata(json);
    ASSERT_FALSE(parsed.ok()) << json;
    EXPECT_THAT(parsed.message(), StartsWith("unreadable ota.json: ")) << json;
  }
  auto good = gw::ota::parse_metadata(R"({"runtime":"r","bundle":"A","extra":{"x":1}})");
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->runtime, "r");
}

TEST_F(StoreTest, PendingFollowsNext) {
  auto s = store();
  EXPECT_EQ(s.pending(std::nullopt), std::nullopt);
  EXPECT_EQ(s.pending("A"), "A");
  write_file(dir() / "next", "");
  EXPECT_EQ(s.pending("A"), std::nullopt);
  write_file(dir() / "next", "B\n");
  EXPECT_EQ(s.pending("A"), "B");
  write_file(dir() / "next", ".B");
  EXPECT_EQ(s.pending("A"), std::nullopt);
  ASSERT_TRUE(s.clear_next().ok());
  EXPECT_EQ(s.pending("A"), "A");
  EXPECT_TRUE(s.clear_next().ok());  // already gone
}

TEST_F(StoreTest, StageWritesTheBareIdByRename) {
  auto s = store();
  ASSERT_TRUE(s.stage("B").ok());
  EXPECT_EQ(read_file(dir() / "next"), "B");
  ASSERT_TRUE(s.stage(std::nullopt).ok());
  EXPECT_TRUE(fs::exists(dir() / "next"));
  EXPECT_EQ(read_file(dir() / "next"), "");
  EXPECT_FALSE(fs::exists(dir() / "next.tmp"));
  EXPECT_FALSE(s.stage("../escape").ok());
}

TEST_F(StoreTest, InstallValidatesStagingAndReplacesAnOldCopy) {
  auto s = store();
  auto staging = s.prepare_staging();
  ASSERT_TRUE(staging.ok());
  make_bundle(*staging, "C", "gradewise/test/other");
  auto refused = s.install("C");
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.message(), HasSubstr("bundle is for runtime gradewise/test/other"));
  EXPECT_TRUE(fs::exists(*staging / "index.html"));  // left as it was

  write_file(bundle_dir("C") / "old-only.txt", "old");
  staging = s.prepare_staging();
  ASSERT_TRUE(staging.ok());
  EXPECT_TRUE(entries(*staging).empty());
  make_bundle(*staging, "C");
  ASSERT_TRUE(s.install("C").ok());
  EXPECT_FALSE(fs::exists(dir() / "staging"));
  EXPECT_EQ(read_file(bundle_dir("C") / "index.html"), "<p>C</p>");
  EXPECT_FALSE(fs::exists(bundle_dir("C") / "old-only.txt"));
  EXPECT_TRUE(s.has_bundle("C"));
  EXPECT_FALSE(s.has_bundle("D"));
  EXPECT_EQ(entries(dir() / "bundles"), std::vector<std::string>{"C"});
}

}  // namespace
