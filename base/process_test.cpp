#include "base/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <stop_token>
#include <thread>

namespace {

using namespace std::chrono_literals;
using gw::Process;

Process start(const std::string& script, gw::ErrorOutput error_output = gw::ErrorOutput::Capture) {
  auto process = Process::spawn({.argv = {"/bin/sh", "-c", script}, .error_output = error_output});
  EXPECT_TRUE(process.ok());
  return std::move(process).value();
}

auto soon(std::chrono::milliseconds limit = 10s) { return Process::Clock::now() + limit; }

TEST(Process, ReadsLinesWithTheirEndsRemovedThenTheEnd) {
  auto child = start(R"(printf 'one\r\ntwo\n\nlast-without-newline')");
  std::vector<std::string> lines;
  for (auto read = child.read_line(soon()); read.status == Process::Read::Line; read = child.read_line(soon())) {
    lines.push_back(read.text);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last-without-newline"}));
  auto code = child.wait();
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 0);
}

TEST(Process, StartFailureCarriesTheSystemText) {
  auto process = Process::spawn({.argv = {"gradewise-no-such-program-anywhere"}});
  ASSERT_FALSE(process.ok());
  EXPECT_EQ(process.message(), "No such file or directory");
}

TEST(Process, StandardInputIsEmptyAndExitCodesAndSignalsAreReported) {
  auto child = start("cat; echo done; exit 3");
  auto line = child.read_line(soon());
  EXPECT_EQ(line.status, Process::Read::Line);
  EXPECT_EQ(line.text, "done");
  EXPECT_EQ(*child.wait(), 3);

  auto killed = start("kill -9 $$");
  EXPECT_EQ(*killed.wait(), 128 + SIGKILL);
}

// A child that writes far more to standard error than a pipe holds before its
// first output line must not stall: the error pipe is drained while we wait.
TEST(Process, ChattyErrorOutputCannotStallTheOutput) {
  auto child = start(
      "i=0; while [ $i -lt 2000 ]; do echo 'a long diagnostic line that fills the pipe quickly' >&2; i=$((i+1)); done; "
      "echo ready");
  auto line = child.read_line(soon(20s));
  ASSERT_EQ(line.status, Process::Read::Line);
  EXPECT_EQ(line.text, "ready");
  ASSERT_TRUE(child.wait().ok());
  EXPECT_GT(child.error_text().size(), 65536u);
}

TEST(Process, SilentChildTimesOutAndKillEndsItsWholeGroup) {
  auto child = start("sleep 30 & sleep 30; echo never");
  auto started = Process::Clock::now();
  auto line = child.read_line(Process::Clock::now() + 200ms);
  EXPECT_EQ(line.status, Process::Read::TimedOut);
  child.kill();
  // The background sleep holds the output pipe too; after kill() the end
  // arrives at once because the whole group is gone.
  EXPECT_EQ(child.read_to_end(soon()).status, Process::Read::End);
  EXPECT_EQ(*child.wait(), 128 + SIGKILL);
  EXPECT_LT(Process::Clock::now() - started, 10s);
}

// A stop requested from another thread (the page that made the call went
// away) ends the child's whole group while its owner waits on the output; a
// stop requested before the start ends the child at once.
TEST(Process, StopEndsTheWholeGroupFromAnotherThread) {
  for (const bool early : {false, true}) {
    std::stop_source stop;
    if (early) stop.request_stop();
    auto process = Process::spawn(
        {.argv = {"/bin/sh", "-c", "echo ready; sleep 30 & sleep 30; echo never"}, .stop = stop.get_token()});
    ASSERT_TRUE(process.ok());
    Process child = std::move(process).value();
    std::thread stopper;
    if (!early) {
      ASSERT_EQ(child.read_line(soon()).text, "ready");
      stopper = std::thread([&] { stop.request_stop(); });
    }
    // The background sleep holds the output pipe too; its end arrives only when the group is gone.
    EXPECT_EQ(child.read_to_end(soon()).status, Process::Read::End) << "early " << early;
    EXPECT_EQ(*child.wait(), 128 + SIGKILL) << "early " << early;
    if (stopper.joinable()) stopper.join();
  }
}

TEST(Process, DroppedWhileRunningKillsAndReapsTheChild) {
  pid_t pid = 0;
  {
    auto child = start("sleep 30");
    pid = child.pid();
  }
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST(Process, ReadToEndCapturesEverythingAndDiscardedErrorsStayOut) {
  auto child = start("echo out; echo err >&2; echo more", gw::ErrorOutput::Discard);
  auto all = child.read_to_end(soon());
  EXPECT_EQ(all.status, Process::Read::End);
  EXPECT_EQ(all.text, "out\nmore\n");
  ASSERT_TRUE(child.wait().ok());
  EXPECT_EQ(child.error_text(), "");
}

// A child that never ends a line, or pours out diagnostics, holds only what
// the limits allow; lines below the limit still come through.
TEST(Process, WhatIsHeldOfEitherStreamIsBounded) {
  auto spawn = [](const std::string& script) {
    auto process = Process::spawn({.argv = {"/bin/sh", "-c", script}, .output_limit = 1000, .error_limit = 100});
    EXPECT_TRUE(process.ok());
    return std::move(process).value();
  };
  const std::string endless = "head -c 5000 /dev/zero | tr '\\0' x; sleep 30";
  auto line = spawn("echo short; " + endless);
  EXPECT_EQ(line.read_line(soon()).text, "short");
  EXPECT_EQ(line.read_line(soon()).status, Process::Read::Failed);

  auto whole = spawn(endless);
  EXPECT_EQ(whole.read_to_end(soon()).status, Process::Read::Failed);

  auto chatty = spawn("head -c 100000 /dev/zero | tr '\\0' e >&2; echo done");
  EXPECT_EQ(chatty.read_line(soon()).text, "done");
  ASSERT_TRUE(chatty.wait().ok());
  EXPECT_EQ(chatty.error_text(), std::string(100, 'e'));
}

// A program can close its output and go on running: a wait with a deadline
// hands it back to the caller, who decides to kill it.
TEST(Process, WaitWithADeadline) {
  auto hanging = start("exec >&-; sleep 30");
  EXPECT_EQ(hanging.read_line(soon()).status, Process::Read::End);
  EXPECT_EQ(hanging.wait(Process::Clock::now() + 200ms).status, Process::Wait::TimedOut);
  hanging.kill();
  EXPECT_EQ(*hanging.wait(), 128 + SIGKILL);

  auto ending = start("exit 5");
  auto ended = ending.wait(soon());
  EXPECT_EQ(ended.status, Process::Wait::Exited);
  EXPECT_EQ(ended.exit_code, 5);
}

}  // namespace
