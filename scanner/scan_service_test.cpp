#include "scanner/scan_service.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <latch>
#include <stop_token>
#include <thread>

#include "scanner/testing/fake_programs.h"

namespace {

using namespace gw::scanner;
using gw::Result;
using namespace gw::scanner::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::string_view kTrying = "Trying another way to scan…";

// A scan service wired to a fake bridge interpreter and, when asked, a fake
// NAPS2 beside the program. Bridge bodies see the scan arguments after the
// script path; NAPS2 bodies see $listing, $driver and $source.
struct Rig {
  TempFolder temp;
  ScanServiceOptions options;

  explicit Rig(std::string_view bridge_body) {
    auto interpreter = write_script(temp / "bin" / "bridge", std::string(R"(
here=$(dirname "$0")
while [ $# -gt 0 ]; do [ "$1" = -OutDir ] && out=$2; shift; done
page() { printf '\377\330%s\377\331' "$1" > "$out/$1.jpg"; echo "SUCCESS:$out/$1.jpg"; }
)") + std::string(bridge_body));
    options.bridge = BridgeOptions{
        .script = {.label = "sh", .command = {interpreter.string()}, .file_name = "bridge.sh", .text = "x"},
        .temp_dir = temp / "tmp",
        .line_limit = 20s};
    options.naps2 = Naps2Options{.program_dir = temp / "prog",
                                 .env = [](const std::string&) { return std::optional<std::string>(); },
                                 .listing_limit = 5s,
                                 .line_limit = 20s};
    options.folders = WorkFolderOptions{.temp_dir = temp / "tmp", .now_ms = [] { return std::int64_t{1}; }};
  }

  void install_naps2(std::string_view body) {
    write_script(temp / "prog" / "naps2" / "App" / "NAPS2.Console.exe", std::string(R"sh(
here=$(dirname "$0")
printf '%s\n' "$*" >> "$here/calls.log"
while [ $# -gt 0 ]; do
  case "$1" in --output) out=$(dirname "$2") ;; --source) source=$2 ;; --driver) driver=$2 ;; --listdevices) listing=1 ;; esac
  shift
done
export_page() { printf '\377\330%s\377\331' "$2" > "$out/$(printf 'page_%04d.jpg' "$1")"; }
)sh") + std::string(body));
  }

  [[nodiscard]] std::string naps2_calls() const { return read_file(temp / "prog" / "naps2" / "App" / "calls.log"); }
};

ScanSettings with_engine(Engine engine) { return ScanSettings{.engine = engine}; }

TEST(ScanService, ListReportsDevicesAndWhetherNaps2IsThere) {
  Rig rig("echo 'DEVICE:one|First scanner'");
  ScanService service(rig.options);
  auto list = service.list();
  ASSERT_TRUE(list.ok()) << list.message();
  EXPECT_EQ(list->devices, (std::vector<Device>{{"one", "First scanner"}}));
  EXPECT_FALSE(list->naps2);

  Rig empty("exit 0");
  empty.install_naps2("exit 0");
  list = ScanService(empty.options).list();
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(list->devices.empty());
  EXPECT_TRUE(list->naps2);

  Rig broken("echo 'no WIA' >&2; exit 1");
  broken.install_naps2("exit 0");
  list = ScanService(broken.options).list();
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.message(), "no WIA");
}

TEST(ScanService, ScansStartedTogetherRunOneAtATime) {
  Rig rig(
      R"(touch "$here/started"; n=0; while [ ! -e "$here/release" ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done; page one)");
  ScanService service(rig.options);
  constexpr int kCalls = 4;
  std::latch start(kCalls);
  std::vector<RecordingEvents> events(kCalls);
  std::vector<std::future<Result<std::uint32_t>>> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.push_back(std::async(std::launch::async, [&, i] {
      start.arrive_and_wait();
      return service.scan(Device{"d", "Scanner"}, with_engine(Engine::Auto), events[static_cast<std::size_t>(i)]);
    }));
  }
  // Every call but the running one answers at once, while the first is still
  // held inside its scan.
  int refused = 0;
  for (int i = 0; i < kCalls; ++i) {
    if (calls[static_cast<std::size_t>(i)].wait_for(5s) != std::future_status::ready) continue;
    auto result = calls[static_cast<std::size_t>(i)].get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), "A scan is already running.");
    EXPECT_TRUE(events[static_cast<std::size_t>(i)].events().empty());
    ++refused;
  }
  EXPECT_EQ(refused, kCalls - 1);
  write_file(rig.temp / "bin" / "release", "");
  for (auto& call : calls) {
    if (!call.valid()) continue;
    auto result = call.get();
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(*result, 1u);
  }
  EXPECT_FALSE(service.scanning());
}

TEST(ScanService, FlagIsClearedAfterAFailureAndAfterAnAbandonedCall) {
  Rig rig(R"(echo $$ > "$here/pid"; echo 'INFO:Connected to the scanner'; sleep 30)");
  rig.options.bridge.line_limit = 300ms;
  ScanService service(rig.options);
  RecordingEvents events;
  auto failed = service.scan(Device{"d", "n"}, with_engine(Engine::Wia), events);
  ASSERT_FALSE(failed.ok());
  EXPECT_FALSE(service.scanning());

  // A page that went away: sending throws out of the scan. The flag is still
  // cleared and the bridge process is ended.
  struct GoneEvents : RecordingEvents {
    void status(std::string_view) override { throw std::runtime_error("page gone"); }
  } gone;
  rig.options.bridge.line_limit = 20s;
  ScanService abandoned(rig.options);
  auto started = std::chrono::steady_clock::now();
  EXPECT_THROW((void)abandoned.scan(Device{"d", "n"}, with_engine(Engine::Wia), gone), std::runtime_error);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_FALSE(abandoned.scanning());
  EXPECT_NE(::kill(std::stoi(read_file(rig.temp / "bin" / "pid")), 0), 0);
}

// A program that closes its output and hangs on is killed once the route's
// line limit has passed; the scan ends with the route's failure and the next
// scan can start.
TEST(ScanService, AProgramThatHangsOnAfterItsOutputIsEndedAndTheNextScanRuns) {
  const char* hang = R"(echo $$ > "$here/pid"; exec >&-; sleep 30)";
  struct Case {
    Engine engine;
    std::string failure;
    std::size_t pages;
  };
  const Case cases[] = {
      {Engine::Wia, "The scanner stopped responding. Check it and try again.", 0},
      {Engine::Naps2, "NAPS2 stopped responding. Check the scanner and try again.", 1},
  };
  for (const auto& c : cases) {
    Rig rig(hang);
    rig.install_naps2(std::string("echo 'Scanned page 1'; export_page 1 n; ") + hang);
    rig.options.bridge.line_limit = 2s;
    rig.options.naps2.line_limit = 2s;
    ScanService service(rig.options);
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.engine)) + " attempt " + std::to_string(attempt));
      RecordingEvents events;
      auto result = service.scan(Device{"d", "Canon"}, with_engine(c.engine), events);
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.message(), c.failure);
      EXPECT_EQ(events.pages().size(), c.pages);
      EXPECT_FALSE(service.scanning());
      auto pid_file = c.engine == Engine::Wia ? rig.temp / "bin" / "pid" : rig.temp / "prog" / "naps2" / "App" / "pid";
      EXPECT_NE(::kill(std::stoi(read_file(pid_file)), 0), 0) << "the program is gone";
    }
  }
}

// The page that made the call went away while the scanner was working: its
// programs are ended at once, no other route is tried (NAPS2 would scan the
// stack again), and the next scan can start. Listing is ended the same way.
TEST(ScanService, AbandonedCallEndsItsProgramsAndTriesNoOtherRoute) {
  Rig rig(R"(echo $$ > "$here/pid.tmp"; mv "$here/pid.tmp" "$here/pid"; sleep 30)");
  rig.install_naps2("export_page 1 naps2");
  ScanService service(rig.options);
  std::stop_source stop;
  // Stops once the bridge runs, before it has said anything: a silent failure
  // would otherwise send the scan on to NAPS2.
  std::thread stopper([&] {
    for (int i = 0; i < 1000 && !fs::exists(rig.temp / "bin" / "pid"); ++i) std::this_thread::sleep_for(10ms);
    stop.request_stop();
  });
  RecordingEvents events;
  auto started = std::chrono::steady_clock::now();
  (void)service.scan(Device{"d", "Scanner"}, with_engine(Engine::Auto), events, stop.get_token());
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_FALSE(service.scanning());
  EXPECT_NE(::kill(std::stoi(read_file(rig.temp / "bin" / "pid")), 0), 0);
  EXPECT_TRUE(rig.naps2_calls().empty()) << rig.naps2_calls();
  for (const auto& status : events.statuses()) EXPECT_NE(status, kTrying);

  Rig listing(R"(sleep 30; echo 'DEVICE:one|First scanner')");
  std::stop_source gone;
  gone.request_stop();
  started = std::chrono::steady_clock::now();
  EXPECT_FALSE(ScanService(listing.options).list(gone.get_token()).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

struct RouteCase {
  const char* name;
  std::string bridge;                // fake bridge body
  std::optional<std::string> naps2;  // fake NAPS2 body, or not installed
  std::string device;
  Engine engine;
  std::vector<std::string> statuses;
  std::optional<std::uint32_t> pages;      // success with this count, or failure…
  std::string failure;                     // …with this message
  std::vector<std::string> naps2_sources;  // "--driver X --source Y" of each NAPS2 scan run, in order
};

std::vector<std::string> scan_runs(const std::string& calls) {
  std::vector<std::string> runs;
  std::size_t at = 0;
  while (at < calls.size()) {
    auto end = calls.find('\n', at);
    auto line = calls.substr(at, end - at);
    at = end == std::string::npos ? calls.size() : end + 1;
    if (line.starts_with("--listdevices")) {
      runs.push_back("listing");
      continue;
    }
    auto source = line.find("--source ");
    runs.push_back(line.substr(0, line.find(" --device")) + " " + line.substr(source, line.find(" --dpi") - source));
  }
  return runs;
}

TEST(ScanService, RouteChoiceAndStatusLines) {
  const std::string wia_fails = "echo 'ERROR:The WIA device is busy (0x80210006)'; exit 1";
  const std::string twain_twin = R"([ -n "$listing" ] && { echo 'PaperStream IP FI-7160'; exit 0; })";
  const std::string mapped =
      "Windows wouldn't give Gradewise the scanner. Close Windows Scan or any other scanning app, then scan again.";
  const RouteCase cases[] = {
      {"naps2 engine without NAPS2",
       "page one",
       std::nullopt,
       "Canon",
       Engine::Naps2,
       {},
       std::nullopt,
       "NAPS2 isn't installed on this computer.",
       {}},
      {"fi- device without NAPS2: WIA only",
       "page one",
       std::nullopt,
       "Fujitsu fi-7160",
       Engine::Auto,
       {"Scanned page 1"},
       1u,
       "",
       {}},
      {"WIA failing without NAPS2 is mapped, and said first as a status line",
       wia_fails,
       std::nullopt,
       "Canon",
       Engine::Auto,
       {mapped},
       std::nullopt,
       mapped,
       {}},
      {"wia engine never falls back",
       wia_fails,
       "echo 'Scanned page 1'; export_page 1 n",
       "Canon",
       Engine::Wia,
       {mapped},
       std::nullopt,
       mapped,
       {}},
      {"WIA with zero pages answers 0",
       "exit 0",
       "echo 'Scanned page 1'; export_page 1 n",
       "Canon",
       Engine::Auto,
       {},
       0u,
       "",
       {}},
      {"WIA failing falls back to NAPS2 once",
       wia_fails,
       "echo 'Scanned page 1'; export_page 1 n",
       "Canon",
       Engine::Auto,
       {mapped, std::string(kTrying), "Scanning from the feeder (NAPS2)…", "Scanned page 1…"},
       1u,
       "",
       {"--driver wia --source feeder"}},
      {"FI- device: TWAIN first and its pages are the answer",
       wia_fails,
       twain_twin + "; echo 'Scanned page 1'; export_page 1 t",
       "FUJITSU FI-7160",
       Engine::Auto,
       {"Scanning from the feeder (NAPS2)…", "Scanned page 1…"},
       1u,
       "",
       {"listing", "--driver twain --source feeder"}},
      {"fi- device whose TWAIN scan gave nothing, WIA failing: two fallback lines",
       wia_fails,
       twain_twin + R"(; [ "$driver" = wia ] && [ "$source" = feeder ] && { echo 'Scanned page 1'; export_page 1 w; })",
       "Fujitsu fi-7160",
       Engine::Auto,
       {"Scanning from the feeder (NAPS2)…", std::string(kTrying), mapped, std::string(kTrying),
        "Scanning from the feeder (NAPS2)…", "Scanned page 1…"},
       1u,
       "",
       {"listing", "--driver twain --source feeder", "--driver wia --source feeder"}},
      {"TWAIN failing after a reported page is the answer",
       "page one",
       twain_twin + "; echo 'Scanned page 1'; echo 'Scanned page 2'; export_page 1 t",
       "fi-7160",
       Engine::Auto,
       {"Scanning from the feeder (NAPS2)…", "Scanned page 1…", "Scanned page 2…"},
       std::nullopt,
       "1 of 2 scanned pages couldn't be read. Scan the last pages again.",
       {"listing", "--driver twain --source feeder"}},
      {"TWAIN pages delivered though NAPS2 reported none: no second scan",
       "page one",
       twain_twin + "; export_page 1 t1; export_page 2 t2; exit 1",
       "fi-7160",
       Engine::Auto,
       {"Scanning from the feeder (NAPS2)…"},
       std::nullopt,
       "The scanner stopped after 2 pages. Check it for a paper jam. Scan the pages that are left.",
       {"listing", "--driver twain --source feeder"}},
      {"no twin: straight to WIA with no status line",
       "page one",
       "[ -n \"$listing\" ] && echo 'fi-7160 (WIA)'; exit 0",
       "fi-7160",
       Engine::Auto,
       {"Scanned page 1"},
       1u,
       "",
       {"listing"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.bridge);
    if (c.naps2) rig.install_naps2(*c.naps2);
    ScanService service(rig.options);
    RecordingEvents events;
    auto result = service.scan(Device{"id", c.device}, with_engine(c.engine), events);
    EXPECT_EQ(events.statuses(), c.statuses);
    if (c.pages) {
      ASSERT_TRUE(result.ok()) << result.message();
      EXPECT_EQ(*result, *c.pages);
      EXPECT_EQ(events.pages().size(), *c.pages);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.message(), c.failure);
    }
    if (c.naps2) {
      EXPECT_EQ(scan_runs(rig.naps2_calls()), c.naps2_sources);
    }
  }
}

TEST(ScanService, TwainWorkFolderFailureIsTheAnswer) {
  Rig rig("page one");
  rig.install_naps2(
      R"([ -n "$listing" ] && { echo 'PaperStream IP FI-7160'; exit 0; }; echo 'Scanned page 1'; export_page 1 n)");
  // The temporary directory is a file, so TWAIN's work folder cannot be made.
  write_file(rig.temp / "tmp", "in the way");
  ScanService service(rig.options);
  RecordingEvents events;
  auto result = service.scan(Device{"id", "fi-7160"}, with_engine(Engine::Auto), events);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.message().starts_with("Couldn't create a scan folder: ")) << result.message();
  EXPECT_EQ(scan_runs(rig.naps2_calls()), std::vector<std::string>{"listing"});
  EXPECT_TRUE(events.statuses().empty());
}

TEST(ScanService, WorkFolderFailureInAutoStillFallsBackToNaps2) {
  Rig rig("page one");
  rig.install_naps2("echo 'Scanned page 1'; export_page 1 n");
  // The bridge's work folder cannot be made (its temporary directory is a
  // file for that moment); the NAPS2 route's can.
  const auto tmp = rig.temp / "tmp";
  const auto aside = rig.temp / "tmp-aside";
  fs::create_directories(tmp);
  int calls = 0;
  rig.options.folders.now_ms = [&] {
    if (++calls == 1) {
      fs::rename(tmp, aside);
      write_file(tmp, "in the way");
    } else if (calls == 2) {
      fs::remove(tmp);
      fs::rename(aside, tmp);
    }
    return std::int64_t{1};
  };
  ScanService service(rig.options);
  RecordingEvents events;
  auto result = service.scan(Device{"id", "Canon"}, with_engine(Engine::Auto), events);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result, 1u);
  EXPECT_EQ(events.statuses().front(), kTrying);
}

}  // namespace
