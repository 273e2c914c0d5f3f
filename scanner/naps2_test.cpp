#include "scanner/naps2.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>

#include "scanner/testing/fake_programs.h"

namespace {

using namespace gw::scanner;
using gw::Result;
using namespace gw::scanner::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What every fake NAPS2 shares: it logs its arguments, knows its output
// folder, and can export a page file or drop an image into the recovery
// folder beside a portable install (naps2/Data/recovery).
constexpr std::string_view kPrelude = R"sh(
here=$(dirname "$0")
printf '%s\n' "$*" >> "$here/calls.log"
while [ $# -gt 0 ]; do
  case "$1" in --output) out=$(dirname "$2") ;; --source) source=$2 ;; --driver) driver=$2 ;; esac
  shift
done
export_page() { printf '\377\330%s\377\331' "$2" > "$out/$(printf 'page_%04d.jpg' "$1")"; }
recovery="$here/../Data/recovery/this-run"
recover() { mkdir -p "$recovery"; printf "$2" > "$recovery/$1"; }
)sh";

struct FakeNaps2 {
  TempFolder temp;
  Naps2Options options;
  WorkFolderOptions folders;
  fs::path program;

  explicit FakeNaps2(std::string_view body) {
    program =
        write_script(temp / "prog" / "naps2" / "App" / "NAPS2.Console.exe", std::string(kPrelude) + std::string(body));
    options = Naps2Options{.program_dir = temp / "prog",
                           .env = [](const std::string&) { return std::optional<std::string>(); },
                           .listing_limit = 15s,
                           .line_limit = 180s};
    folders = WorkFolderOptions{.temp_dir = temp / "tmp", .now_ms = [] { return std::int64_t{5}; }};
  }

  Result<std::uint32_t> run(Driver driver, std::uint32_t& reported, RecordingEvents& events,
                            Source source = Source::Feeder) {
    auto folder = WorkFolder::make(folders);
    EXPECT_TRUE(folder.ok());
    Naps2Job job{.program = program,
                 .work_folder = folder->path(),
                 .settings = {},
                 .device = "Scanner",
                 .source = source,
                 .driver = driver};
    return naps2_run(job, options, reported, events);
  }

  [[nodiscard]] std::string calls() const { return read_file(program.parent_path() / "calls.log"); }
};

TEST(Naps2Discovery, BesideTheProgramFirstThenTheEnvironmentFolders) {
  TempFolder temp;
  std::map<std::string, std::string> env{{"ProgramFiles", (temp / "pf").string()},
                                         {"ProgramFiles(x86)", (temp / "pf86").string()}};
  Naps2Options options{.program_dir = temp / "prog", .env = [&](const std::string& name) -> std::optional<std::string> {
                         if (auto it = env.find(name); it != env.end()) return it->second;
                         return std::nullopt;
                       }};
  EXPECT_EQ(find_naps2(options), std::nullopt);
  auto x86 = write_script(temp / "pf86" / "NAPS2" / "NAPS2.Console.exe", "exit 0");
  EXPECT_EQ(find_naps2(options), x86);
  auto program_files = write_script(temp / "pf" / "NAPS2" / "NAPS2.Console.exe", "exit 0");
  EXPECT_EQ(find_naps2(options), program_files);
  fs::create_directories(temp / "prog" / "naps2" / "App" / "NAPS2.Console.exe");  // a folder does not count
  EXPECT_EQ(find_naps2(options), program_files);
  fs::remove(temp / "prog" / "naps2" / "App" / "NAPS2.Console.exe");
  auto beside = write_script(temp / "prog" / "naps2" / "App" / "NAPS2.Console.exe", "exit 0");
  EXPECT_EQ(find_naps2(options), beside);
  EXPECT_EQ(recovery_folder(beside, options), temp / "prog" / "naps2" / "Data" / "recovery");

  env["APPDATA"] = (temp / "appdata").string();
  EXPECT_EQ(recovery_folder(program_files, options), temp / "appdata" / "NAPS2" / "recovery");
  env.clear();
  EXPECT_EQ(recovery_folder(program_files, options), std::nullopt);
}

TEST(TwainTwin, ModelWordAndListingRules) {
  EXPECT_EQ(fi_model("Fujitsu fi-7160dj scanner"), "fi-7160dj");
  EXPECT_EQ(fi_model("FUJITSU FI-7160"), "FI-7160");
  EXPECT_EQ(fi_model("Fujitsu fi- x"), "fi-");
  EXPECT_EQ(fi_model("Canon wifi-scan"), std::nullopt);

  struct Case {
    std::string listing;
    std::optional<std::string> twin;
  };
  const Case cases[] = {
      {"WIA-fi-7160\r\n  PaperStream IP FI-7160 #2 (TWAIN)  \r\n", "PaperStream IP FI-7160 #2 (TWAIN)"},
      {"TWAIN fi-7160\nFujitsu PaperStream IP fi-7160\n", std::nullopt},
      {"paperstream ip fi-7160\n", std::nullopt},
      {"PaperStream IP fi-71600\nPaperStream IP fi-7160\xFF\n", std::nullopt},
      {"PaperStream IP fi-7160 \xFF\nPaperStream IP fi-7160\n", "PaperStream IP fi-7160 \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(twin_in_listing(c.listing, "fi-7160"), c.twin) << c.listing;
}

TEST(TwainTwin, ListingIsRunWithItsArgumentsAndItsTimeLimit) {
  FakeNaps2 naps2(R"(echo 'PaperStream IP fi-7160'; exit 4)");
  EXPECT_EQ(find_twain_twin(naps2.program, "fi-7160", naps2.options), "PaperStream IP fi-7160");
  EXPECT_EQ(naps2.calls(), "--listdevices --driver twain\n");
  EXPECT_EQ(find_twain_twin(naps2.program, "Canon LiDE", naps2.options), std::nullopt);

  FakeNaps2 slow(R"(echo 'PaperStream IP fi-7160'; sleep 30)");
  slow.options.listing_limit = 300ms;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(find_twain_twin(slow.program, "fi-7160", slow.options), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

  // Its output complete and closed, but the program does not end in time.
  FakeNaps2 lingering(R"(echo 'PaperStream IP fi-7160'; exec >&-; echo $$ > "$here/pid"; sleep 30)");
  lingering.options.listing_limit = 2s;
  EXPECT_EQ(find_twain_twin(lingering.program, "fi-7160", lingering.options), std::nullopt);
  EXPECT_NE(::kill(std::stoi(read_file(lingering.program.parent_path() / "pid")), 0), 0);
}

TEST(Naps2Run, CommandLineInItsOrder) {
  FakeNaps2 naps2("exit 0");
  auto folder = WorkFolder::make(naps2.folders);
  ASSERT_TRUE(folder.ok());
  RecordingEvents events;
  std::uint32_t reported = 0;
  Naps2Job job{.program = naps2.program,
               .work_folder = folder->path(),
               .settings = {.dpi = 200, .color = ColorMode::Gray, .paper = Paper::Letter},
               .device = "PaperStream IP fi-7160",
               .source = Source::Duplex,
               .driver = Driver::Twain};
  ASSERT_TRUE(naps2_run(job, naps2.options, reported, events).ok());
  EXPECT_EQ(naps2.calls(),
            "--driver twain --device PaperStream IP fi-7160 --source duplex --dpi 200 --pagesize letter "
            "--bitdepth gray --jpegquality 90 --split -f -v --output " +
                (folder->path() / "page_$(nnnn).jpg").string() + "\n");
  EXPECT_EQ(events.statuses(), (std::vector<std::string>{"Scanning from the feeder (NAPS2)…"}));
}

TEST(Naps2Run, PageReportsNoiseAndTheTwainStoppedAfterRule) {
  const std::string four_pages = R"(
echo 'Beginning scan...'
i=1; while [ $i -le 4 ]; do echo "Scanned page $i."; export_page $i p$i; i=$((i+1)); done
)";
  struct Case {
    std::string tail;
    Driver driver;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"echo '  Paper jam in the feeder  '; echo '4 page(s) scanned.'; echo 'Exporting...'; echo; exit 1",
       Driver::Twain, "The scanner stopped after 4 pages. Paper jam in the feeder Scan the pages that are left."},
      {"echo 'Finished'; exit 1", Driver::Twain,
       "The scanner stopped after 4 pages. Check it for a paper jam. Scan the pages that are left."},
      {"echo 'Paper jam'; exit 1", Driver::Wia, std::nullopt},
      {"exit 0", Driver::Twain, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeNaps2 naps2(four_pages + c.tail);
    RecordingEvents events;
    std::uint32_t reported = 0;
    auto result = naps2.run(c.driver, reported, events);
    EXPECT_EQ(reported, 4u);
    EXPECT_EQ(events.pages(), (std::vector<std::string>{jpeg("p1"), jpeg("p2"), jpeg("p3"), jpeg("p4")}));
    EXPECT_EQ(events.statuses().back(), "Scanned page 4…");
    if (c.failure) {
      ASSERT_FALSE(result.ok()) << c.tail;
      EXPECT_EQ(result.message(), *c.failure);
    } else {
      ASSERT_TRUE(result.ok()) << c.tail << ": " << result.message();
      EXPECT_EQ(*result, 4u);
    }
  }
}

TEST(Naps2Run, FewerExportedThanReportedSendsWhatExistsThenSaysHowManyAreMissing) {
  FakeNaps2 naps2(R"(
i=1; while [ $i -le 5 ]; do echo "Scanned page $i"; i=$((i+1)); done
export_page 1 a; export_page 2 b; export_page 3 c
)");
  RecordingEvents events;
  std::uint32_t reported = 0;
  auto result = naps2.run(Driver::Wia, reported, events);
  EXPECT_EQ(events.pages(), (std::vector<std::string>{jpeg("a"), jpeg("b"), jpeg("c")}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "2 of 5 scanned pages couldn't be read. Scan the last pages again.");
}

// Image 1 is complete in the recovery folder and goes out live; image 2 still
// lacks its end marker, so it comes from the exported files at the end, once.
// Entries that were there before the run are never touched.
TEST(Naps2Run, RecoveryDeliversCompleteImagesLiveAndTheFinalPassNeverRepeatsThem) {
  FakeNaps2 naps2(R"(
recover 1.jpg '\377\330r1\377\331'
recover 2.jpg '\377\330r2-incomplete'
echo 'Scanned page 1'
echo 'Scanned page 2'
export_page 1 e1; export_page 2 e2
)");
  auto old_run = naps2.program.parent_path().parent_path() / "Data" / "recovery" / "old-run";
  fs::create_directories(old_run);
  write_file(old_run / "1.jpg", jpeg("stale"));
  RecordingEvents events;
  std::uint32_t reported = 0;
  auto result = naps2.run(Driver::Wia, reported, events);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result, 2u);
  EXPECT_EQ(events.events(), (std::vector<RecordedEvent>{status_of("Scanning from the feeder (NAPS2)…"),
                                                         page_of(jpeg("r1")), status_of("Scanned page 1…"),
                                                         status_of("Scanned page 2…"), page_of(jpeg("e2"))}));
}

TEST(RecoveryTracker, PageNumbersFromTheNameAfterItsLastDot) {
  TempFolder temp;
  RecoveryTracker tracker(temp.path());
  fs::create_directories(temp / "run");
  write_file(temp / "run" / "scan.+1.jpg", jpeg("one"));
  write_file(temp / "run" / "2.JPG", jpeg("wrong case"));
  write_file(temp / "run" / "x.2.jpg", jpeg("two"));
  write_file(temp / "run" / "3x.jpg", jpeg("not a number"));
  RecordingEvents events;
  tracker.deliver_up_to(3, events);
  EXPECT_EQ(events.pages(), (std::vector<std::string>{jpeg("one"), jpeg("two")}));
  EXPECT_EQ(tracker.delivered(), 2u);
}

// Also when NAPS2 closes its output and hangs on, or never ends a line.
TEST(Naps2Run, SilenceAndUnreadableOutputKillNaps2AndKeepThePagesFound) {
  struct Case {
    std::string body;
    std::string failure;
    std::chrono::milliseconds line_limit = 300ms;
  };
  const Case cases[] = {
      {"export_page 1 a; echo 'Scanned page 1'; sleep 30",
       "NAPS2 stopped responding. Check the scanner and try again."},
      {"export_page 1 a; echo 'Scanned page 1'; printf 'bad \\377\\n'; sleep 30",
       "Couldn't read NAPS2's output: the output is not valid UTF-8"},
      {"export_page 1 a; echo 'Scanned page 1'; exec >&-; sleep 30",
       "NAPS2 stopped responding. Check the scanner and try again.", 2s},
      {"export_page 1 a; echo 'Scanned page 1'; head -c 3000000 /dev/zero | tr '\\0' x; sleep 30",
       "Couldn't read NAPS2's output: a line of the output is too long", 20s},
  };
  for (const auto& c : cases) {
    FakeNaps2 naps2(c.body);
    naps2.options.line_limit = c.line_limit;
    RecordingEvents events;
    std::uint32_t reported = 0;
    auto started = std::chrono::steady_clock::now();
    auto result = naps2.run(Driver::Wia, reported, events);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(events.pages(), (std::vector<std::string>{jpeg("a")}));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), c.failure);
  }
}

TEST(Naps2Run, StartFailure) {
  FakeNaps2 naps2("exit 0");
  naps2.program = naps2.temp / "missing.exe";
  RecordingEvents events;
  std::uint32_t reported = 0;
  auto result = naps2.run(Driver::Wia, reported, events);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "Couldn't start NAPS2: No such file or directory");
}

TEST(Naps2Scan, EmptyFeederThenOnePageFromTheGlass) {
  FakeNaps2 naps2(R"([ "$source" = glass ] && { echo 'Scanned page 1'; export_page 1 g; })");
  RecordingEvents events;
  auto result =
      naps2_scan(naps2.program, Device{"id", "Canon LiDE"}, ScanSettings{}, naps2.options, naps2.folders, events);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result, 1u);
  EXPECT_EQ(events.statuses(),
            (std::vector<std::string>{"Scanning from the feeder (NAPS2)…", "Feeder empty — scanning from the glass…",
                                      "Scanning from the glass (NAPS2)…", "Scanned page 1…"}));
  EXPECT_EQ(events.pages(), (std::vector<std::string>{jpeg("g")}));
  EXPECT_FALSE(fs::exists(naps2.temp / "tmp" / "gradewise-scan-5-0")) << "work folder removed";
}

TEST(Naps2Scan, NothingAnywhereAndAFailureThatIsNotAnEmptyFeeder) {
  FakeNaps2 empty("exit 0");
  RecordingEvents events;
  auto result = naps2_scan(empty.program, Device{"id", "n"}, ScanSettings{}, empty.options, empty.folders, events);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "No pages came through. Load the pages in the feeder and scan again.");

  FakeNaps2 silent("sleep 30");
  silent.options.line_limit = 300ms;
  RecordingEvents silent_events;
  result = naps2_scan(silent.program, Device{"id", "n"}, ScanSettings{.duplex = true}, silent.options, silent.folders,
                      silent_events);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "NAPS2 stopped responding. Check the scanner and try again.");
  EXPECT_EQ(silent.calls().find("--source glass"), std::string::npos) << "no glass attempt after a failure";
  EXPECT_NE(silent.calls().find("--source duplex"), std::string::npos);
}

}  // namespace
