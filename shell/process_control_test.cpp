#include "shell/process_control.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <thread>

#include "shell/single_instance.h"

#include "shell/testing/instance.h"

namespace gw::shell {
namespace {

using namespace std::chrono_literals;
using Outcome = InstanceClaim::Outcome;

using testing::start_while_serving;
using testing::TempFolder;

// A restart hands the running copy's part over to the new copy before it
// starts it; when the new copy cannot be started, this one runs on and must
// answer later starts again, or every start would wait and fail.
TEST(ProcessControlTest, ARestartThatCannotStartTheNewCopyLeavesThisOneAnswering) {
  TempFolder temp;
  const std::filesystem::path not_executable = temp.path() / "bin" / "gradewise";
  std::filesystem::create_directories(not_executable.parent_path());
  std::ofstream(not_executable) << "#!/bin/sh\nexit 0\n";
  ::chmod(not_executable.c_str(), 0644);

  const struct {
    const char* name;
    std::filesystem::path program;
    bool starts;
  } cases[] = {
      {"a program that is not there", temp.path() / "missing" / "gradewise", false},
      {"a program that is not executable", not_executable, false},
      {"a program that starts", "/bin/true", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InstanceOptions options{.runtime_dir = temp.path() / "run", .key = "gradewise-restart", .wait = 10s};
    auto first = claim_instance(options);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->outcome, Outcome::First);
    int presented = 0;
    first->lock->serve([&](const std::string&) { ++presented; });
    bool quit = false;
    ProcessControl process({
        .program = c.program,
        .hand_over = [&] { first->lock->stop_serving(); },
        .take_back = [&] { first->lock->serve_again(); },
        .quit = [&] { quit = true; },
    });

    const auto restarted = process.restart();
    EXPECT_EQ(restarted.ok(), c.starts) << (restarted ? "" : restarted.message());
    EXPECT_EQ(quit, c.starts);
    if (c.starts) continue;
    EXPECT_EQ(restarted.message(), "Gradewise could not start again.");
    auto later = start_while_serving(options);
    ASSERT_TRUE(later) << later.message();
    EXPECT_EQ(later->outcome, Outcome::Presented);
    EXPECT_EQ(presented, 1);
  }
}

}  // namespace
}  // namespace gw::shell
