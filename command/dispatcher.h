// Routes a call from the page (or from gradewise-call) to its command: exact
// name lookup, argument checks before the body runs, `greet` answered on the
// calling thread and everything else on the worker pool, channels closed
// before the answer leaves.
#pragma once

#include <functional>
#include <span>

#include "base/task.h"
#include "base/worker_pool.h"
#include "command/command.h"

namespace gw::host {

// The JSON form in which a call's arguments refer to an event channel the page
// created: {"__gradewiseChannel": <id>}.
inline constexpr const char* kChannelKey = "__gradewiseChannel";

using ChannelResolver = std::function<std::shared_ptr<Channel>(std::int64_t id)>;
using Responder = Task<void(CommandResult)>;

struct Call {
  std::string name;
  Json args;
  Context context;
  ChannelResolver channels;  // turns channel ids in the arguments into channels
  Responder respond;         // called exactly once, on whichever thread answered
};

class Dispatcher {
 public:
  Dispatcher(std::span<const CommandSpec> table, WorkerPool& pool) : m_table(table), m_pool(pool) {}

  // False when no command has that exact name; the caller answers the page.
  bool dispatch(Call call);

  [[nodiscard]] const CommandSpec* find(std::string_view name) const;

 private:
  std::span<const CommandSpec> m_table;
  WorkerPool& m_pool;
};

// Whether `value` is of the declared type. Objects that are channel handles
// count only as channels.
[[nodiscard]] bool has_type(const Json& value, ArgType type);

// Checks a call's arguments against the command's declaration. On success the Args carry the
// values and the resolved channels.
Result<Args> read_args(const CommandSpec& decl, const Json& args, const ChannelResolver& channels);

}  // namespace gw::host
