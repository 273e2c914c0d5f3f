#include "scanner/records.h"

#include <array>
#include <limits>
#include <utility>

#include "base/base64.h"

namespace gw::scanner {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::pair<std::string_view, ColorMode>, 3> kColors{
    {{"color", ColorMode::Color}, {"gray", ColorMode::Gray}, {"bw", ColorMode::Bw}}};
constexpr std::array<std::pair<std::string_view, Paper>, 5> kPapers{
    {{"A4", Paper::A4}, {"A5", Paper::A5}, {"A3", Paper::A3}, {"Letter", Paper::Letter}, {"Legal", Paper::Legal}}};
constexpr std::array<std::pair<std::string_view, Engine>, 3> kEngines{
    {{"auto", Engine::Auto}, {"wia", Engine::Wia}, {"naps2", Engine::Naps2}}};

template <class T, std::size_t N>
const std::pair<std::string_view, T>* find_word(const std::array<std::pair<std::string_view, T>, N>& table,
                                                const Json& value) {
  if (!value.is_string()) return nullptr;
  const auto& text = value.get_ref<const std::string&>();
  for (const auto& entry : table) {
    if (entry.first == text) return &entry;
  }
  return nullptr;
}

// The member `name`, or null when it is missing.
const Json& field(const Json& object, const char* name) {
  static const Json missing;
  if (!object.is_object()) return missing;
  auto it = object.find(name);
  return it == object.end() ? missing : *it;
}

std::string needs(std::string_view key, std::string_view command, std::string_view what) {
  return "The argument " + std::string(key) + " of " + std::string(command) + " needs " + std::string(what) + ".";
}

}  // namespace

std::string_view wire_name(ColorMode color) {
  for (const auto& [word, value] : kColors) {
    if (value == color) return word;
  }
  return "color";
}

std::string_view wire_name(Paper paper) {
  for (const auto& [word, value] : kPapers) {
    if (value == paper) return word;
  }
  return "A4";
}

Result<Device> read_device(const Json& value, std::string_view key, std::string_view command) {
  const Json& id = field(value, "id");
  const Json& name = field(value, "name");
  if (!id.is_string() || !name.is_string()) return fail(needs(key, command, "an id and a name, both strings"));
  return Device{id.get<std::string>(), name.get<std::string>()};
}

Result<ScanSettings> read_settings(const Json& value, std::string_view key, std::string_view command) {
  ScanSettings settings;
  const Json& dpi = field(value, "dpi");
  if (!dpi.is_number_integer() || dpi.get<std::int64_t>() < 0 ||
      dpi.get<std::int64_t>() > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
    return fail(needs(key, command, "dpi as a whole number of dots per inch"));
  }
  settings.dpi = static_cast<std::uint32_t>(dpi.get<std::int64_t>());
  if (auto* color = find_word(kColors, field(value, "color"))) {
    settings.color = color->second;
  } else {
    return fail(needs(key, command, "color as \"color\", \"gray\" or \"bw\""));
  }
  if (auto* paper = find_word(kPapers, field(value, "paper"))) {
    settings.paper = paper->second;
  } else {
    return fail(needs(key, command, "paper as \"A4\", \"A5\", \"A3\", \"Letter\" or \"Legal\""));
  }
  if (!field(value, "duplex").is_boolean()) return fail(needs(key, command, "duplex as true or false"));
  settings.duplex = field(value, "duplex").get<bool>();
  if (auto* engine = find_word(kEngines, field(value, "engine"))) {
    settings.engine = engine->second;
  } else {
    return fail(needs(key, command, "engine as \"auto\", \"wia\" or \"naps2\""));
  }
  return settings;
}

Json to_json(const Device& device) { return Json{{"id", device.id}, {"name", device.name}}; }

Json to_json(const std::vector<Device>& devices, bool naps2) {
  Json list = Json::array();
  for (const auto& device : devices) list.push_back(to_json(device));
  return Json{{"devices", std::move(list)}, {"naps2", naps2}};
}

Json page_event(std::string_view jpeg_bytes) { return Json{{"kind", "page"}, {"data", base64::encode(jpeg_bytes)}}; }

Json status_event(std::string_view message) { return Json{{"kind", "status"}, {"message", std::string(message)}}; }

}  // namespace gw::scanner
