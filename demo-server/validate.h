// Reading request fields with one message per offending field, so a form can
// show each message under its own field.
#pragma once

#include <map>
#include <optional>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "demo-server/api_error.h"

namespace gw::demo {

class Fields {
 public:
  explicit Fields(const nlohmann::json& body) : m_body(body) {}

  [[nodiscard]] bool has(const std::string& name) const { return m_body.contains(name); }
  [[nodiscard]] bool is_null(const std::string& name) const { return m_body.contains(name) && m_body[name].is_null(); }

  // Trimmed text of `min` to `max` characters; nothing (with an error) otherwise.
  std::optional<std::string> text(const std::string& name, std::size_t min, std::size_t max,
                                  const std::string& message) {
    const auto& v = m_body.contains(name) ? m_body[name] : nlohmann::json();
    if (!v.is_string()) return error(name, message);
    std::string s = v.get<std::string>();
    auto first = s.find_first_not_of(" \t\r\n");
    auto last = s.find_last_not_of(" \t\r\n");
    s = first == std::string::npos ? "" : s.substr(first, last - first + 1);
    // Limits count characters, not UTF-8 bytes.
    std::size_t length = 0;
    for (unsigned char c : s) length += (c & 0xC0) != 0x80;
    if (length < min || length > max) return error(name, message);
    return s;
  }

  std::optional<double> number(const std::string& name, double min, double max, const std::string& message) {
    const auto& v = m_body.contains(name) ? m_body[name] : nlohmann::json();
    if (!v.is_number() || v.get<double>() < min || v.get<double>() > max) return error(name, message);
    return v.get<double>();
  }

  std::optional<std::string> one_of(const std::string& name, std::initializer_list<const char*> values,
                                    const std::string& message) {
    const auto& v = m_body.contains(name) ? m_body[name] : nlohmann::json();
    if (v.is_string()) {
      for (const char* allowed : values) {
        if (v == allowed) return v.get<std::string>();
      }
    }
    return error(name, message);
  }

  std::optional<std::string> date(const std::string& name) {
    static const std::regex kDate(R"(^\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])$)");
    const auto& v = m_body.contains(name) ? m_body[name] : nlohmann::json();
    if (!v.is_string() || !std::regex_match(v.get<std::string>(), kDate)) {
      return error(name, "Use a date in the form YYYY-MM-DD.");
    }
    return v.get<std::string>();
  }

  // An array of id strings.
  std::optional<std::vector<std::string>> ids(const std::string& name, std::size_t min, std::size_t max,
                                              const std::string& message) {
    const auto& v = m_body.contains(name) ? m_body[name] : nlohmann::json();
    if (!v.is_array() || v.size() < min || v.size() > max) return error(name, message);
    std::vector<std::string> out;
    for (const auto& item : v) {
      if (!item.is_string() || item.get<std::string>().empty() || item.get<std::string>().size() > 100) {
        return error(name, message);
      }
      out.push_back(item.get<std::string>());
    }
    return out;
  }

  std::nullopt_t error(const std::string& name, const std::string& message) {
    m_errors.emplace(name, message);
    return std::nullopt;
  }
  [[nodiscard]] bool ok() const { return m_errors.empty(); }
  void raise() const {
    if (!m_errors.empty()) throw invalid(m_errors);
  }

 private:
  const nlohmann::json& m_body;
  std::map<std::string, std::string> m_errors;
};

}  // namespace gw::demo
