// A script message from the page: any string must be read or refused
// cleanly, and a call that is read always carries this process's token and
// names its kind.
#include <jsc/jsc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/bridge_message.h"

namespace {

constexpr const char* kToken = "9f2c41d0a7b85e36";

JSCContext* context() {
  static JSCContext* shared = jsc_context_new();
  return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  GBytes* bytes = g_bytes_new(data, size);
  JSCValue* message = jsc_value_new_string_from_bytes(context(), bytes);
  g_bytes_unref(bytes);
  if (auto call = gw::shell::bridge_call(message, kToken)) {
    if (!call->is_object() || call->value("token", std::string()) != kToken || !(*call)["kind"].is_string()) {
      std::abort();
    }
  }
  g_object_unref(message);
  return 0;
}
