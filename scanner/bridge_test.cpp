#include "scanner/bridge.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "scanner/testing/fake_programs.h"

namespace {

using namespace gw::scanner;
using namespace gw::scanner::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The fake interpreter gets the script path first, then the action
// arguments, like the real one; the body decides what it prints.
struct FakeBridge {
  TempFolder temp;
  BridgeOptions options;
  WorkFolderOptions folders;

  explicit FakeBridge(std::string_view body, std::string_view text = "carried script\n") {
    auto interpreter = write_script(temp / "bin" / "fake-interpreter", body);
    options = BridgeOptions{.script = BridgeScript{.label = interpreter.string(),
                                                   .command = {interpreter.string()},
                                                   .file_name = "bridge.sh",
                                                   .text = text},
                            .temp_dir = temp / "tmp",
                            .line_limit = 120s};
    folders = WorkFolderOptions{.temp_dir = temp / "tmp", .now_ms = [] { return std::int64_t{1700000000123}; }};
  }
};

TEST(BridgeScriptFile, WrittenWhenMissingKeptWhenEqualReplacedWhenStale) {
  FakeBridge bridge("exit 0", "the carried text\r\n");
  auto path = prepare_script(bridge.options);
  ASSERT_TRUE(path.ok()) << path.message();
  EXPECT_EQ(read_file(*path), "the carried text\r\n");
  struct stat folder {};
  ASSERT_EQ(::stat(path->parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  struct stat before {};
  ::stat(path->c_str(), &before);
  ASSERT_TRUE(prepare_script(bridge.options).ok());
  struct stat after {};
  ::stat(path->c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino) << "an up-to-date file is left in place";

  write_file(*path, "someone else's text");
  ASSERT_TRUE(prepare_script(bridge.options).ok());
  EXPECT_EQ(read_file(*path), "the carried text\r\n");
}

TEST(BridgeScriptFile, UnwritableFolderGivesThePrepareMessage) {
  FakeBridge bridge("exit 0");
  write_file(bridge.temp / "tmp-file", "x");
  bridge.options.temp_dir = bridge.temp / "tmp-file";
  auto listed = bridge_list(bridge.options);
  ASSERT_FALSE(listed.ok());
  EXPECT_TRUE(listed.message().starts_with("Couldn't prepare the scanner script: ")) << listed.message();
}

TEST(BridgeList, ReadsDeviceLinesByTheProtocolRules) {
  FakeBridge bridge(R"(
[ "$2 $3" = "-Action list" ] || exit 9
printf 'DEVICE: {6BDD1FC6}\\0001 | Canon | Office scanner  \r\n'
printf 'device:lower|ignored\n'
printf 'DEVICE:no-bar\n'
printf 'INFO:ignored while listing\n'
printf ' DEVICE:indented|ignored\n'
printf 'DEVICE:{2}|Brother ADS\n'
)");
  auto devices = bridge_list(bridge.options);
  ASSERT_TRUE(devices.ok()) << devices.message();
  EXPECT_EQ(*devices, (std::vector<Device>{{"{6BDD1FC6}\\0001", "Canon | Office scanner"}, {"{2}", "Brother ADS"}}));
}

TEST(BridgeList, OutcomeRules) {
  struct Case {
    const char* body;
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {"echo 'ERROR:WIA is not available'; exit 1", true, ""},
      {"echo '  the WIA service is stopped  ' >&2; exit 1", false, "the WIA service is stopped"},
      {"exit 3", false, "The scanner script failed (exit code 3)."},
      {"printf 'DEVICE:a|\\377\\n'", false, "Couldn't read the scanner output: the output is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    FakeBridge bridge(c.body);
    auto devices = bridge_list(bridge.options);
    EXPECT_EQ(devices.ok(), c.ok) << c.body;
    if (devices.ok()) {
      EXPECT_TRUE(devices->empty());
    } else {
      EXPECT_EQ(devices.message(), c.message);
    }
  }
}

TEST(BridgeList, StartFailureNamesTheInterpreter) {
  FakeBridge bridge("exit 0");
  bridge.options.script = sane_bridge_script((bridge.temp / "no-such-sh").string());
  auto devices = bridge_list(bridge.options);
  ASSERT_FALSE(devices.ok());
  EXPECT_EQ(devices.message(),
            "Couldn't start " + (bridge.temp / "no-such-sh").string() + ": No such file or directory");
}

TEST(BridgeRun, PagesAreReadSentDeletedAndWinOverALaterError) {
  FakeBridge bridge(R"(
while [ $# -gt 0 ]; do [ "$1" = -OutDir ] && out=$2; shift; done
printf '\377\330one\377\331' > "$out/page_0001.jpg"
echo "SUCCESS:$out/page_0001.jpg  "
echo "INFO:  Scanning from the feeder...  "
n=0; while [ -e "$out/page_0001.jpg" ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n+1)); done
[ -e "$out/page_0001.jpg" ] && echo "INFO:page 1 was not deleted"
printf '\377\330two\377\331' > "$out/page_0002.jpg"
echo "SUCCESS:$out/page_0002.jpg"
echo "ERROR:paper jam"
exit 1
)");
  RecordingEvents events;
  auto pages = bridge_run(bridge.options, bridge.folders, Device{"dev", "Scanner"}, ScanSettings{}, events);
  ASSERT_TRUE(pages.ok()) << pages.message();
  EXPECT_EQ(*pages, 2u);
  EXPECT_EQ(events.events(), (std::vector<RecordedEvent>{page_of(jpeg("one")), status_of("Scanned page 1"),
                                                         status_of("Scanning from the feeder..."), page_of(jpeg("two")),
                                                         status_of("Scanned page 2")}));
  EXPECT_FALSE(fs::exists(bridge.temp / "tmp" / "gradewise-scan-1700000000123-0")) << "work folder removed";
}

TEST(BridgeRun, PassesTheScanArgumentsInOrderIntoAFreshWorkFolder) {
  FakeBridge bridge(R"(
shift
echo "INFO:$*"
case "$*" in *-OutDir\ *gradewise-scan-1700000000123-*) ;; *) exit 1 ;; esac
)");
  RecordingEvents events;
  ScanSettings settings{
      .dpi = 200, .color = ColorMode::Bw, .paper = Paper::Legal, .duplex = true, .engine = Engine::Wia};
  auto pages = bridge_run(bridge.options, bridge.folders, Device{"dev 1", "Scanner"}, settings, events);
  ASSERT_TRUE(pages.ok()) << pages.message();
  EXPECT_EQ(*pages, 0u);
  auto statuses = events.statuses();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_TRUE(
      statuses[0].starts_with("-Action scan -DeviceId dev 1 -Dpi 200 -Color bw -Paper Legal -Duplex true -OutDir "))
      << statuses[0];
}

// The script's own error is a sentence for the teacher and goes out as a
// status line too (after the access-denied mapping); what the interpreter
// wrote on standard error is not.
TEST(BridgeRun, FailureOutcomes) {
  struct Case {
    const char* body;
    const char* message;
    std::vector<std::string> statuses;
  };
  const Case cases[] = {
      {"echo 'ERROR:first'; echo 'ERROR:  WIA said 0x80210006  '; exit 1",
       "WIA said 0x80210006",
       {access_denied_mapping("0x80210006")}},
      {"echo 'ERROR:The scanner could not select a full A4 page. Check its paper guides and driver paper size.'; exit "
       "1",
       "The scanner could not select a full A4 page. Check its paper guides and driver paper size.",
       {"The scanner could not select a full A4 page. Check its paper guides and driver paper size."}},
      {"echo 'script crashed' >&2; exit 1", "script crashed", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    FakeBridge bridge(c.body);
    RecordingEvents events;
    auto pages = bridge_run(bridge.options, bridge.folders, Device{"d", "n"}, ScanSettings{}, events);
    ASSERT_FALSE(pages.ok());
    EXPECT_EQ(pages.message(), c.message);
    EXPECT_EQ(events.statuses(), c.statuses);
  }
}

TEST(BridgeRun, UnreadablePageIsReportedAndNotCounted) {
  FakeBridge bridge("echo 'SUCCESS:/nonexistent/page_0001.jpg'");
  RecordingEvents events;
  auto pages = bridge_run(bridge.options, bridge.folders, Device{"d", "n"}, ScanSettings{}, events);
  ASSERT_TRUE(pages.ok());
  EXPECT_EQ(*pages, 0u);
  EXPECT_EQ(events.statuses(), (std::vector<std::string>{"Couldn't read a scanned page. Scan it again."}));
}

TEST(BridgeRun, SilentScriptIsKilledAtTheLineLimit) {
  FakeBridge bridge(R"(echo $$ > "$(dirname "$0")/../pid"; sleep 30)");
  bridge.options.line_limit = 300ms;
  RecordingEvents events;
  auto started = std::chrono::steady_clock::now();
  auto pages = bridge_run(bridge.options, bridge.folders, Device{"d", "n"}, ScanSettings{}, events);
  ASSERT_FALSE(pages.ok());
  EXPECT_EQ(pages.message(), "The scanner stopped responding. Check it and try again.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  auto pid = std::stoi(read_file(bridge.temp / "pid"));
  EXPECT_NE(::kill(pid, 0), 0) << "the script is gone";
}

// A script that closes its output and hangs on gets the line limit to end
// and is then killed; one that never ends a line is cut off. Neither may hold
// the scan (and the scanning flag) for good.
TEST(BridgeRun, OutputThatNeverEndsIsCutOff) {
  struct Case {
    const char* body;
    std::chrono::milliseconds line_limit;
    const char* message;
  };
  const Case cases[] = {
      {"echo 'INFO:Connected to the scanner'; exec >&-; sleep 30", 2s,
       "The scanner stopped responding. Check it and try again."},
      {"head -c 3000000 /dev/zero | tr '\\0' x; sleep 30", 20s,
       "Couldn't read the scanner output: a line of the output is too long"},
  };
  for (const auto& c : cases) {
    FakeBridge bridge(std::string(R"(echo $$ > "$(dirname "$0")/../pid"; )") + c.body);
    bridge.options.line_limit = c.line_limit;
    RecordingEvents events;
    auto pages = bridge_run(bridge.options, bridge.folders, Device{"d", "n"}, ScanSettings{}, events);
    EXPECT_FALSE(pages.ok()) << c.body;
    if (!pages.ok()) {
      EXPECT_EQ(pages.message(), c.message);
    }
    EXPECT_NE(::kill(std::stoi(read_file(bridge.temp / "pid")), 0), 0) << "the script is gone: " << c.body;
  }
}

// Standard error becomes the message of a script that printed nothing; a
// flood of it is kept only in part.
TEST(BridgeRun, AFloodOfErrorOutputIsKeptBounded) {
  FakeBridge bridge("head -c 10000000 /dev/zero | tr '\\0' e >&2; exit 1");
  RecordingEvents events;
  auto pages = bridge_run(bridge.options, bridge.folders, Device{"d", "n"}, ScanSettings{}, events);
  ASSERT_FALSE(pages.ok());
  EXPECT_FALSE(pages.message().empty());
  EXPECT_LE(pages.message().size(), 64u * 1024);
  EXPECT_EQ(pages.message().find_first_not_of('e'), std::string::npos);
}

// Standard error is drained while output is read: a script that writes far
// more diagnostics than a pipe holds before its first page still finishes.
TEST(BridgeRun, ChattyErrorOutputDoesNotStallTheScan) {
  FakeBridge bridge(R"(
while [ $# -gt 0 ]; do [ "$1" = -OutDir ] && out=$2; shift; done
i=0; while [ $i -lt 3000 ]; do echo "driver diagnostic line number $i with padding" >&2; i=$((i+1)); done
printf '\377\330p\377\331' > "$out/page_0001.jpg"
echo "SUCCESS:$out/page_0001.jpg"
)");
  bridge.options.line_limit = 20s;
  RecordingEvents events;
  auto pages = bridge_run(bridge.options, bridge.folders, Device{"d", "n"}, ScanSettings{}, events);
  ASSERT_TRUE(pages.ok()) << pages.message();
  EXPECT_EQ(*pages, 1u);
}

TEST(BridgeRun, WorkFolderFailureEndsTheRun) {
  FakeBridge bridge("exit 0");
  write_file(bridge.temp / "file", "x");
  bridge.folders.temp_dir = bridge.temp / "file";
  RecordingEvents events;
  auto pages = bridge_run(bridge.options, bridge.folders, Device{"d", "n"}, ScanSettings{}, events);
  ASSERT_FALSE(pages.ok());
  EXPECT_TRUE(pages.message().starts_with("Couldn't create a scan folder: ")) << pages.message();
}

TEST(AccessDenied, MapsBothWindowsCodesAnywhereInTheMessage) {
  const std::string mapped =
      "Windows wouldn't give Gradewise the scanner. Close Windows Scan or any other scanning app, then scan again.";
  EXPECT_EQ(access_denied_mapping("Exception from HRESULT: 0x80210006"), mapped);
  EXPECT_EQ(access_denied_mapping("0x80070005 access denied"), mapped);
  EXPECT_EQ(access_denied_mapping("0x80210005"), "0x80210005");
}

}  // namespace

namespace sane_script {

using namespace gw::scanner;
using namespace gw::scanner::testing;

// A scanner with a flatbed, a feeder and a duplex feeder, whose feeders are
// empty: the carried Linux script is run by the real sh against this fake
// scanimage on PATH.
constexpr std::string_view kFakeScanimage = R"sh(
here=$(dirname "$0")
case "$1" in
  -f) printf 'fake:0%s' "$(printf '%s' "$2" | sed 's/%d//; s/|%v %m/|Fake Duplex Scanner/; s/%n/\n/')"; exit 0 ;;
esac
source= batch= dry=
for arg in "$@"; do
  case "$prev" in --source) source=$arg ;; esac
  case "$arg" in -A) printf '  Scan Mode:\n    --mode Lineart|Gray|Color [Gray]\n    --source Flatbed|ADF Front|ADF Duplex [Flatbed]\n'; exit 0 ;;
    -n) dry=1 ;; --batch=*) batch=${arg#--batch=} ;; esac
  prev=$arg
done
[ -n "$dry" ] && exit 0
echo "$source" >> "$here/sources.log"
if [ "$source" != Flatbed ]; then echo 'scanimage: sane_start: Document feeder out of documents' >&2; exit 7; fi
file=$(printf "$batch" 1)
printf '\377\330glass\377\331' > "$file"
echo "$file"
)sh";

class SaneScript : public ::testing::Test {
 protected:
  void SetUp() override {
    write_script(temp / "bin" / "scanimage", kFakeScanimage);
    m_path = std::getenv("PATH");
    ::setenv("PATH", ((temp / "bin").string() + ":" + m_path).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", m_path.c_str(), 1); }

  TempFolder temp;
  BridgeOptions options{.script = sane_bridge_script(), .temp_dir = temp / "tmp"};
  WorkFolderOptions folders{.temp_dir = temp / "tmp"};

 private:
  std::string m_path;
};

TEST_F(SaneScript, EmptyFeederFallsBackToTheGlassForPageOne) {
  struct Case {
    bool duplex;
    std::string sources;
  };
  for (const auto& c :
       {Case{false, "ADF Front\nADF Duplex\nFlatbed\n"}, Case{true, "ADF Duplex\nADF Front\nFlatbed\n"}}) {
    fs::remove(temp / "bin" / "sources.log");
    RecordingEvents events;
    auto pages = bridge_run(options, folders, Device{"fake:0", "Fake"}, ScanSettings{.duplex = c.duplex}, events);
    ASSERT_TRUE(pages.ok()) << pages.message();
    EXPECT_EQ(*pages, 1u);
    EXPECT_EQ(events.pages(), (std::vector<std::string>{jpeg("glass")}));
    EXPECT_EQ(events.statuses(),
              (std::vector<std::string>{"Connected to the scanner", "Scanning from the feeder...",
                                        "Feeder empty - scanning from the glass...", "Scanned page 1"}));
    EXPECT_EQ(read_file(temp / "bin" / "sources.log"), c.sources);
  }
}

TEST_F(SaneScript, ListsThroughScanimage) {
  auto devices = bridge_list(options);
  ASSERT_TRUE(devices.ok()) << devices.message();
  EXPECT_EQ(*devices, (std::vector<Device>{{"fake:0", "Fake Duplex Scanner"}}));
}

}  // namespace sane_script
