// Runs one call through a dispatcher over `table` and waits for its answer,
// as the bridge would, for tests of the dispatcher and of command bodies.
#pragma once

#include <future>
#include <optional>
#include <span>
#include <string>

#include "base/worker_pool.h"
#include "command/dispatcher.h"

namespace gw::host::testing {

// nullopt when no command of the table has the call's name.
inline std::optional<CommandResult> call_through(std::span<const CommandSpec> table, Call call) {
  WorkerPool pool;
  Dispatcher dispatcher(table, pool);
  std::promise<CommandResult> answered;
  call.respond = [&](CommandResult result) { answered.set_value(std::move(result)); };
  if (!dispatcher.dispatch(std::move(call))) return std::nullopt;
  return answered.get_future().get();
}

// The same answer taken apart, so a test states which side it expects.
struct Answer {
  bool handled = false;
  std::optional<Json> result;
  std::optional<std::string> error;
};

inline Answer answer_through(std::span<const CommandSpec> table, Call call) {
  auto result = call_through(table, std::move(call));
  Answer answer;
  answer.handled = result.has_value();
  if (!result) return answer;
  if (*result) {
    answer.result = **result;
  } else {
    answer.error = result->message();
  }
  return answer;
}

}  // namespace gw::host::testing
