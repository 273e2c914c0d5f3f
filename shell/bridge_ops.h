// The operations the page may ask of the window and of the process outside
// the command table: its own header's window buttons, and the restart and
// exit of an installer update. Like commands, each is declared with the
// arguments it takes, which are checked before it runs; unlike commands they
// run at once on the main loop, and a refusal has its own sentence.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "command/dispatcher.h"

namespace gw::shell {

template <class Target>
struct BridgeOp {
  std::string_view name;
  std::vector<host::ArgSpec> args;
  // What the page is told when the arguments are not as declared.
  std::string_view bad_args;
  Result<host::Json> (*run)(Target& target, const host::Json& args);
};

// Whether `args` is an object holding every declared key with its type.
[[nodiscard]] inline bool has_declared_args(std::span<const host::ArgSpec> declared, const host::Json& args) {
  if (declared.empty()) return true;
  if (!args.is_object()) return false;
  for (const auto& arg : declared) {
    auto it = args.find(std::string(arg.key));
    if (it == args.end() || !host::has_type(*it, arg.type)) return false;
  }
  return true;
}

// Runs the operation `name` of `table` on `target`. `kind` ("window",
// "process") names the table in the refusal of a name it does not hold.
template <class Target>
[[nodiscard]] Result<host::Json> run_bridge_op(std::span<const BridgeOp<Target>> table, std::string_view kind,
                                               const std::string& name, const host::Json& args, Target& target) {
  for (const auto& op : table) {
    if (op.name != name) continue;
    if (!has_declared_args(op.args, args)) return fail(std::string(op.bad_args));
    return op.run(target, args);
  }
  return fail("The " + std::string(kind) + " operation " + name + " is not allowed.");
}

}  // namespace gw::shell
