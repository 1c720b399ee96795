#pragma once
// One SQLite store file behind the SQL facility: opened with its migrations applied, then statements
// with numbered placeholders ($1, $2, ...) bound from a JSON value list. One mutex per store, so a
// transaction's statements never interleave with another caller's.
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/facilities/sql/migration.hpp"
#include "lib/result.hpp"

struct sqlite3;

namespace orvelle::facilities::sql {

using json = nlohmann::ordered_json;

struct Statement {
  std::string query;
  json values = json::array();
};

class SqliteStore {
 public:
  ~SqliteStore();

  // Opens (creating the file and its parents when missing) and applies every missing migration, each in
  // one transaction. A failing migration stops the opening; the versions before it stay applied.
  static Result<std::unique_ptr<SqliteStore>> open(const std::filesystem::path& file, std::span<const Migration> migrations);

  // A write: {"rowsAffected": n, "lastInsertId": id}.
  Result<json> execute(const Statement& statement);
  // A read: a list of rows keyed by column name, values typed as stored.
  Result<json> select(const Statement& statement);
  // Several writes, all or none: the answers of each, in order.
  Result<json> transaction(const std::vector<Statement>& statements);

  const std::filesystem::path& file() const { return file_; }

 private:
  SqliteStore(sqlite3* db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}
  Result<json> run(const Statement& statement, bool rows);
  Status exec(const char* sql);
  Status migrate(std::span<const Migration> migrations);

  std::mutex mutex_;
  sqlite3* db_;
  std::filesystem::path file_;
};

// The ledger of applied migrations kept inside the store.
inline constexpr const char* migration_ledger = "_orvelle_migrations";

}  // namespace orvelle::facilities::sql
