#include "shell/single_instance.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "shell/testing/instance.h"

namespace gw::shell {
namespace {

using namespace std::chrono_literals;
using Outcome = InstanceClaim::Outcome;

using testing::start_while_serving;
using testing::TempFolder;

TEST(SingleInstance, ALaterStartPresentsTheRunningCopyOrWaitsForItToEnd) {
  TempFolder runtime;
  const InstanceOptions options{.runtime_dir = runtime.path() / "run", .key = "gradewise-test", .wait = 20s};

  auto first = claim_instance(options);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->outcome, Outcome::First);
  ASSERT_TRUE(first->lock);
  std::vector<std::string> presented;
  first->lock->serve([&](const std::string& startup_id) { presented.push_back(startup_id); });

  InstanceOptions later_options = options;
  later_options.startup_id = "launcher-42-host_TIME1234\n present evil";
  auto later = start_while_serving(later_options);
  ASSERT_TRUE(later) << later.message();
  EXPECT_EQ(later->outcome, Outcome::Presented);
  EXPECT_FALSE(later->lock);
  // One request, its id kept to printable characters.
  EXPECT_EQ(presented, std::vector<std::string>{"launcher-42-host_TIME1234presentevil"});

  // Another data folder is another program.
  auto other = claim_instance({.runtime_dir = options.runtime_dir, .key = "gradewise-other", .wait = 20s});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->outcome, Outcome::First);

  // An ending copy answers no more: a start waits for it, then runs itself.
  first->lock->stop_serving();
  auto waiting = std::async(std::launch::async, [&] { return claim_instance(options); });
  EXPECT_EQ(waiting.wait_for(500ms), std::future_status::timeout);
  first->lock.reset();
  auto next = waiting.get();
  ASSERT_TRUE(next) << next.message();
  EXPECT_EQ(next->outcome, Outcome::First);
  EXPECT_TRUE(next->lock);
  EXPECT_EQ(presented.size(), 1u);

  // A copy that neither answers nor ends: the start gives up.
  InstanceOptions impatient = options;
  impatient.wait = 200ms;
  auto refused = claim_instance(impatient);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "Gradewise is already running but does not answer.");
}

TEST(SingleInstance, WithoutAUsableRuntimeFolderTheProgramStillRuns) {
  TempFolder runtime;
  const std::filesystem::path file = runtime.path() / "file";
  std::FILE* made = std::fopen(file.c_str(), "w");
  ASSERT_TRUE(made);
  std::fclose(made);
  auto claim = claim_instance({.runtime_dir = file / "run", .key = "gradewise-test", .wait = 1s});
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->outcome, Outcome::First);
  EXPECT_FALSE(claim->lock);
}

TEST(SingleInstance, KeysNameTheDataFolder) {
  const std::string key = instance_key("com.brightfold.gradewise", "/home/ann/.local/share/com.brightfold.gradewise");
  EXPECT_EQ(key, instance_key("com.brightfold.gradewise", "/home/ann/.local/share/./com.brightfold.gradewise"));
  EXPECT_NE(key, instance_key("com.brightfold.gradewise", "/home/bob/.local/share/com.brightfold.gradewise"));
  EXPECT_NE(key, instance_key("com.brightfold.other", "/home/ann/.local/share/com.brightfold.gradewise"));
  EXPECT_LE(key.size(), 32u) << "the socket's path must stay short";
}

}  // namespace
}  // namespace gw::shell
