// The demo server's data: JSON records grouped by kind ("assessment",
// "submission", …), held in memory for fast reads and written through to one
// SQLite file, so a data folder comes back as it was after a restart.
// Callers hold the store's mutex for every read and write; record ids never
// reach SQL text (every statement is prepared with bound values).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

struct sqlite3;

namespace gw::demo {

using json = nlohmann::json;

class Store {
 public:
  [[nodiscard]] static Result<std::unique_ptr<Store>> open(const std::filesystem::path& file);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::mutex& mutex() { return m_mutex; }

  [[nodiscard]] json* find(const std::string& kind, const std::string& id);
  // Records of one kind in id order.
  [[nodiscard]] std::vector<json*> all(const std::string& kind);
  // Records of one kind whose `field` equals `value`.
  [[nodiscard]] std::vector<json*> where(const std::string& kind, const std::string& field, const json& value);
  // Inserts or replaces the record under its "id" member.
  json& put(const std::string& kind, json record);
  void erase(const std::string& kind, const std::string& id);
  [[nodiscard]] bool empty() const;

  // A fresh id: prefix, "_", then random lower-case base-32 text.
  [[nodiscard]] static std::string new_id(const std::string& prefix);

 private:
  explicit Store(sqlite3* db) : m_db(db) {}
  void write(const std::string& kind, const std::string& id, const json* record);

  sqlite3* m_db;
  std::mutex m_mutex;
  std::map<std::string, std::map<std::string, json>> m_records;
};

}  // namespace gw::demo
