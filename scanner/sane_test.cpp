// The Linux scanner bridge against a real SANE device: the `test` backend's
// virtual scanners, enabled through a private SANE configuration folder.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "scanner/bridge.h"
#include "scanner/testing/fake_programs.h"

namespace {

using namespace gw::scanner;
using namespace gw::scanner::testing;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class SaneTest : public ::testing::Test {
 protected:
  // geometry_max 500: the virtual bed frames every paper size; tests that
  // need a small bed write their own.
  void SetUp() override {
    if (const char* tmpdir = std::getenv("TMPDIR")) m_tmpdir = tmpdir;
    configure_sane(500);
  }
  void TearDown() override {
    ::unsetenv("SANE_CONFIG_DIR");
    if (m_tmpdir) {
      ::setenv("TMPDIR", m_tmpdir->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  void configure_sane(int geometry_max) {
    fs::create_directories(temp / "sane");
    write_file(temp / "sane" / "dll.conf", "test\n");
    write_file(temp / "sane" / "test.conf",
               "number_of_devices 2\ngeometry_max " + std::to_string(geometry_max) + ".0\n");
    ::setenv("SANE_CONFIG_DIR", (temp / "sane").c_str(), 1);
    ::setenv("TMPDIR", (temp / "tmp").c_str(), 1);
    fs::create_directories(temp / "tmp");
  }

  BridgeOptions bridge() const { return BridgeOptions{.script = sane_bridge_script(), .temp_dir = temp / "tmp"}; }
  WorkFolderOptions folders() const { return WorkFolderOptions{.temp_dir = temp / "tmp"}; }

  // Runs gradewise-call and returns its JSON lines.
  static std::vector<Json> call(const std::string& command, const Json& args) {
    std::string line = std::string(GW_CALL) + " " + command + " " + shell_quote(args.dump());
    FILE* pipe = ::popen(line.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::vector<Json> out;
    std::string text;
    char buffer[65536];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    ::pclose(pipe);
    std::size_t at = 0;
    while (at < text.size()) {
      auto end = text.find('\n', at);
      out.push_back(Json::parse(text.substr(at, end - at)));
      at = end + 1;
    }
    return out;
  }

  TempFolder temp;
  std::optional<std::string> m_tmpdir;
};

bool complete_jpeg(const std::string& bytes) {
  return bytes.size() > 100 && bytes.starts_with("\xFF\xD8") && bytes.ends_with("\xFF\xD9");
}

TEST_F(SaneTest, ListsTheTestScanners) {
  auto devices = bridge_list(bridge());
  ASSERT_TRUE(devices.ok()) << devices.message();
  ASSERT_EQ(devices->size(), 2u);
  EXPECT_EQ((*devices)[0].id, "test:0");
  EXPECT_EQ((*devices)[1].id, "test:1");
  EXPECT_FALSE((*devices)[0].name.empty());
}

TEST_F(SaneTest, FeederScanStreamsRealJpegPagesAndDeletesThem) {
  RecordingEvents events;
  ScanSettings settings{
      .dpi = 30, .color = ColorMode::Color, .paper = Paper::A4, .duplex = false, .engine = Engine::Wia};
  auto pages = bridge_run(bridge(), folders(), Device{"test:0", "Noname frontend-tester"}, settings, events);
  ASSERT_TRUE(pages.ok()) << pages.message();
  // The virtual feeder holds ten sheets.
  EXPECT_EQ(*pages, 10u);
  ASSERT_EQ(events.pages().size(), 10u);
  for (const auto& page : events.pages()) EXPECT_TRUE(complete_jpeg(page));
  auto statuses = events.statuses();
  EXPECT_EQ(statuses.front(), "Connected to the scanner");
  EXPECT_EQ(statuses[1], "Scanning from the feeder...");
  EXPECT_EQ(statuses.back(), "Feeder empty after 10 page(s)");
  for (const auto& entry : fs::directory_iterator(temp / "tmp")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("gradewise-scan-")) << "work folder left behind";
  }
}

TEST_F(SaneTest, MissingScannerAndAPaperTheBedCannotFrame) {
  RecordingEvents events;
  auto gone = bridge_run(bridge(), folders(), Device{"test:7", "gone"}, ScanSettings{.dpi = 30}, events);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.message(), "That scanner isn't connected any more.");

  configure_sane(200);
  auto cut =
      bridge_run(bridge(), folders(), Device{"test:0", "n"}, ScanSettings{.dpi = 30, .paper = Paper::A3}, events);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.message(),
            "The scanner could not select a full A3 page. Check its paper guides and driver paper size.");
  EXPECT_TRUE(events.pages().empty());
}

// The whole command path without a window: pages reach the channel before
// the call resolves with the count.
TEST_F(SaneTest, CommandsThroughGradewiseCall) {
  auto listed = call("scanner_list", Json::object());
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_TRUE(listed[0].contains("result")) << listed[0];
  EXPECT_EQ(listed[0]["result"]["devices"].size(), 2u);
  EXPECT_EQ(listed[0]["result"]["naps2"], false);

  auto lines = call("scanner_scan", Json{{"device", {{"id", "test:1"}, {"name", "Noname frontend-tester"}}},
                                         {"settings",
                                          {{"dpi", 30},
                                           {"color", "gray"},
                                           {"paper", "A5"},
                                           {"duplex", false},
                                           {"engine", "auto"},
                                           {"booklet", true}}}});
  ASSERT_FALSE(lines.empty());
  ASSERT_TRUE(lines.back().contains("result")) << lines.back();
  EXPECT_EQ(lines.back()["result"], 10);
  int pages = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto& message = lines[i]["message"];
    ASSERT_EQ(lines[i]["channel"], "onEvent");
    if (message["kind"] == "page") {
      ++pages;
      EXPECT_TRUE(std::regex_match(message["data"].get<std::string>(), std::regex("/9j/[A-Za-z0-9+/]+=*")));
    } else {
      EXPECT_EQ(message["kind"], "status");
    }
  }
  EXPECT_EQ(pages, 10);
}

// SANE's failures through the real bridge script, with a fake scanimage on
// PATH that writes scanimage's own batch-mode standard error. The reason
// reaches the channel as a status line just before the failed answer, since
// the teacher sees status lines but never a failed command's message.
class FakeScanimageTest : public SaneTest {
 protected:
  void SetUp() override {
    SaneTest::SetUp();
    m_path = std::getenv("PATH");
    write_script(temp / "bin" / "scanimage", R"sh(
here=$(dirname "$0")
case "$*" in
  *'-f %d|%v %m%n'*) echo 'fake:0|Fake Office scanner'; exit 0 ;;
  *'-f %d%n'*) echo 'fake:0'; exit 0 ;;
  *' -A') printf '  Scan mode:\n    --mode Color|Gray|Lineart [Color]\n    --source Flatbed|ADF|ADF Duplex [Flatbed]\n'; exit 0 ;;
esac
for arg; do
  [ "$arg" = -n ] || continue
  [ -f "$here/open-errors" ] && { cat "$here/open-errors" >&2; exit 3; }
  exit 0
done
echo "$*" >> "$here/batches"
# Pages finished before the failure, named the way --batch-print prints them.
for arg; do case "$arg" in --batch=*) pattern=${arg#--batch=} ;; esac; done
n=1
while [ "$n" -le "$(cat "$here/batch-pages" 2>/dev/null || echo 0)" ]; do
  file=$(printf "$pattern" "$n")
  printf 'page %s' "$n" > "$file"
  echo "$file"
  n=$((n + 1))
done
cat "$here/batch-errors" >&2
exit 6
)sh");
    ::setenv("PATH", ((temp / "bin").string() + ":" + m_path).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", m_path.c_str(), 1);
    SaneTest::TearDown();
  }

  [[nodiscard]] int batches() const {
    if (!fs::exists(temp / "bin" / "batches")) return 0;
    auto text = read_file(temp / "bin" / "batches");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  std::string m_path;
};

TEST_F(FakeScanimageTest, SaneFailuresReachTheTeacherAsAStatusLineBeforeTheAnswer) {
  const std::string batch_start = "Scanning 500 pages, incrementing by 1, numbering from 1\nScanning page 1\n";
  struct Case {
    const char* name;
    std::string open_errors;   // standard error of a failing set-up run, or none
    std::string batch_errors;  // standard error of every batch run
    std::vector<std::string> statuses;
    std::string reason;
    int batches;
  };
  const std::string feeder = "Scanning from the feeder...";
  const Case cases[] = {
      {"jammed",
       "",
       batch_start + "scanimage: sane_read: Document feeder jammed\nScanned page 1. (scanner status = 6)\n"
                     "Batch terminated, 1 page scanned\n",
       {feeder},
       "Paper is jammed in the scanner's feeder. Clear it, then scan again.",
       1},
      {"cover open",
       "",
       batch_start + "scanimage: sane_start: Scanner cover is open\nBatch terminated, 0 pages scanned\n",
       {feeder},
       "The scanner's cover is open. Close it, then scan again.",
       1},
      {"access denied",
       "",
       batch_start + "scanimage: sane_start: Access to resource has been denied\nBatch terminated, 0 pages scanned\n",
       {feeder},
       "The scanner refused Gradewise. Close any other scanning app and check this computer may use the scanner, "
       "then scan again.",
       1},
      {"busy when opened",
       "scanimage: open of device fake:0 failed: Device busy\n",
       "",
       {},
       "The scanner is busy. Close any other scanning app, or wait for its scan to finish, then scan again.",
       0},
      {"no documents anywhere",
       "",
       batch_start + "scanimage: sane_start: Document feeder out of documents\nBatch terminated, 0 pages scanned\n",
       {feeder, "Feeder empty - scanning from the glass..."},
       "The scanner's feeder is empty. Load the pages, then scan again.",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(temp / "bin" / "batches");
    fs::remove(temp / "bin" / "open-errors");
    if (!c.open_errors.empty()) write_file(temp / "bin" / "open-errors", c.open_errors);
    write_file(temp / "bin" / "batch-errors", c.batch_errors);

    auto lines = call(
        "scanner_scan",
        Json{{"device", {{"id", "fake:0"}, {"name", "Fake Office scanner"}}},
             {"settings", {{"dpi", 300}, {"color", "color"}, {"paper", "A4"}, {"duplex", false}, {"engine", "auto"}}}});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (Json{{"error", c.reason}}));
    std::vector<std::string> statuses;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      ASSERT_EQ(lines[i]["message"]["kind"], "status") << lines[i];
      statuses.push_back(lines[i]["message"]["message"]);
    }
    auto expected = c.statuses;
    expected.insert(expected.begin(), "Connected to the scanner");
    expected.push_back(c.reason);
    EXPECT_EQ(statuses, expected);
    EXPECT_EQ(batches(), c.batches);
  }
}

// A jam part-way through keeps the pages scanned and says the rest of the
// stack is still in the scanner, instead of calling the feeder empty.
TEST_F(FakeScanimageTest, JamAfterSomePagesIsSaidInsteadOfAnEmptyFeeder) {
  write_file(temp / "bin" / "batch-pages", "1");
  write_file(temp / "bin" / "batch-errors",
             "Scanning 500 pages, incrementing by 1, numbering from 1\nScanning page 1\nScanned page 1. (scanner "
             "status = 5)\nScanning page 2\nscanimage: sane_read: Document feeder jammed\nScanned page 2. (scanner "
             "status = 6)\nBatch terminated, 2 pages scanned\n");

  RecordingEvents events;
  ScanSettings settings{
      .dpi = 300, .color = ColorMode::Color, .paper = Paper::A4, .duplex = false, .engine = Engine::Wia};
  auto pages = bridge_run(bridge(), folders(), Device{"fake:0", "Fake Office scanner"}, settings, events);
  ASSERT_TRUE(pages.ok()) << pages.message();
  EXPECT_EQ(*pages, 1u);
  EXPECT_EQ(events.statuses(),
            (std::vector<std::string>{"Connected to the scanner", "Scanning from the feeder...", "Scanned page 1",
                                      "Paper is jammed in the scanner's feeder. Clear it, then scan again."}));
}

}  // namespace
