#include "demo-server/store.h"

#include <sodium.h>
#include <sqlite3.h>

#include "base/log.h"

namespace gw::demo {

namespace {

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

}  // namespace

Result<std::unique_ptr<Store>> Store::open(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return fail("Couldn't open the data file " + file.string() + ": " + why + ".");
  }
  std::unique_ptr<Store> store(new Store(db));
  char* err = nullptr;
  const char* schema =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS records (kind TEXT NOT NULL, id TEXT NOT NULL, body TEXT NOT NULL,"
      " PRIMARY KEY (kind, id));";
  if (sqlite3_exec(db, schema, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string why = err ? err : "unknown error";
    sqlite3_free(err);
    return fail("Couldn't prepare the data file " + file.string() + ": " + why + ".");
  }
  Statement read;
  sqlite3_prepare_v2(db, "SELECT kind, id, body FROM records", -1, &read.stmt, nullptr);
  while (sqlite3_step(read.stmt) == SQLITE_ROW) {
    std::string kind = reinterpret_cast<const char*>(sqlite3_column_text(read.stmt, 0));
    std::string id = reinterpret_cast<const char*>(sqlite3_column_text(read.stmt, 1));
    const char* body = reinterpret_cast<const char*>(sqlite3_column_text(read.stmt, 2));
    json record = json::parse(body, nullptr, false);
    if (record.is_discarded()) {
      log::warn("demo-server: skipping an unreadable " + kind + " record");
      continue;
    }
    store->m_records[kind][id] = std::move(record);
  }
  return store;
}

Store::~Store() { sqlite3_close(m_db); }

json* Store::find(const std::string& kind, const std::string& id) {
  auto k = m_records.find(kind);
  if (k == m_records.end()) return nullptr;
  auto r = k->second.find(id);
  return r == k->second.end() ? nullptr : &r->second;
}

std::vector<json*> Store::all(const std::string& kind) {
  std::vector<json*> out;
  auto k = m_records.find(kind);
  if (k == m_records.end()) return out;
  for (auto& [id, record] : k->second) out.push_back(&record);
  return out;
}

std::vector<json*> Store::where(const std::string& kind, const std::string& field, const json& value) {
  std::vector<json*> out;
  for (json* r : all(kind)) {
    auto f = r->find(field);
    if (f != r->end() && *f == value) out.push_back(r);
  }
  return out;
}

json& Store::put(const std::string& kind, json record) {
  std::string id = record.at("id").get<std::string>();
  json& slot = m_records[kind][id];
  slot = std::move(record);
  write(kind, id, &slot);
  return slot;
}

void Store::erase(const std::string& kind, const std::string& id) {
  auto k = m_records.find(kind);
  if (k != m_records.end()) k->second.erase(id);
  write(kind, id, nullptr);
}

bool Store::empty() const { return m_records.empty(); }

void Store::write(const std::string& kind, const std::string& id, const json* record) {
  Statement st;
  if (record) {
    sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO records (kind, id, body) VALUES (?1, ?2, ?3)", -1, &st.stmt,
                       nullptr);
    std::string body = record->dump();
    sqlite3_bind_text(st.stmt, 1, kind.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st.stmt, 2, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st.stmt, 3, body.c_str(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_prepare_v2(m_db, "DELETE FROM records WHERE kind = ?1 AND id = ?2", -1, &st.stmt, nullptr);
    sqlite3_bind_text(st.stmt, 1, kind.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st.stmt, 2, id.c_str(), -1, SQLITE_TRANSIENT);
  }
  if (sqlite3_step(st.stmt) != SQLITE_DONE) {
    log::warn(std::string("demo-server: couldn't save a ") + kind + " record: " + sqlite3_errmsg(m_db));
  }
}

std::string Store::new_id(const std::string& prefix) {
  static constexpr char kAlphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  std::string id = prefix + "_";
  for (unsigned char b : bytes) id += kAlphabet[b % 32];
  return id;
}

}  // namespace gw::demo
