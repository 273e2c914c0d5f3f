#include "command/dispatcher.h"

#include <gtest/gtest.h>

#include <mutex>

#include "command/testing/call.h"

namespace gw::host {
namespace {

class RecordingChannel : public Channel {
 public:
  void send(Json message) override {
    std::lock_guard lock(mutex);
    messages.push_back(std::move(message));
  }
  std::mutex mutex;
  std::vector<Json> messages;
};

class DispatcherTest : public ::testing::Test {
 protected:
  testing::Answer call(const std::string& name, Json args, std::span<const CommandSpec> table) {
    return testing::answer_through(table, Call{
                                              .name = name,
                                              .args = std::move(args),
                                              .context = {},
                                              .channels = [this](std::int64_t id) -> std::shared_ptr<Channel> {
                                                return id == 7 ? channel : nullptr;
                                              },
                                              .respond = {},
                                          });
  }

  std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
};

// A body that keeps the channel and sends after answering: the late message
// must never reach the page.
std::shared_ptr<Channel> g_kept;
CommandResult chatty(const Args& args, Context&) {
  g_kept = args.channel("onEvent");
  g_kept->send("first");
  g_kept->send("second");
  return Json(2);
}

TEST_F(DispatcherTest, ChannelMessagesArriveInOrderAndNeverAfterTheAnswer) {
  const CommandSpec table[] = {{"chatty", {{"onEvent", ArgType::Channel}}, chatty}};
  auto answer = call("chatty", {{"onEvent", {{kChannelKey, 7}}}}, table);
  ASSERT_TRUE(answer.result);
  g_kept->send("late");
  g_kept.reset();
  EXPECT_EQ(channel->messages, (std::vector<Json>{"first", "second"}));
}

CommandResult throws(const Args&, Context&) { throw std::runtime_error("boom"); }
CommandResult throws_int(const Args&, Context&) { throw 42; }

// Whatever a body throws, on the calling thread or on a worker, the call is
// rejected with the command's generic sentence and the program goes on.
TEST_F(DispatcherTest, BodyThatThrowsStillAnswers) {
  for (const Runs runs : {Runs::OnWorker, Runs::OnCallingThread}) {
    const CommandSpec table[] = {{"throws", {}, throws, runs}, {"throws_int", {}, throws_int, runs}};
    for (const auto& decl : table) {
      SCOPED_TRACE(std::string(decl.name) + (runs == Runs::OnWorker ? " on a worker" : " on the calling thread"));
      auto answer = call(std::string(decl.name), Json::object(), table);
      ASSERT_TRUE(answer.error);
      EXPECT_EQ(*answer.error, "The command " + std::string(decl.name) + " failed unexpectedly.");
    }
  }
}

}  // namespace
}  // namespace gw::host
