#include "shell/bridge_message.h"

#include <glib.h>

#include <memory>
#include <string>

namespace gw::shell {
namespace {

struct GFree {
  void operator()(gchar* text) const { g_free(text); }
};

}  // namespace

std::optional<nlohmann::ordered_json> bridge_call(JSCValue* message, std::string_view token) {
  if (!message || !jsc_value_is_string(message)) return std::nullopt;
  const std::unique_ptr<gchar, GFree> text(jsc_value_to_string(message));
  if (!text) return std::nullopt;
  auto call = nlohmann::ordered_json::parse(text.get(), nullptr, false);
  if (!call.is_object()) return std::nullopt;
  const auto sent = call.find("token");
  if (sent == call.end() || !sent->is_string() || sent->get_ref<const std::string&>() != token) return std::nullopt;
  const auto kind = call.find("kind");
  if (kind == call.end() || !kind->is_string()) return std::nullopt;
  return call;
}

}  // namespace gw::shell
