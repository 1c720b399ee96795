#include "lib/facilities/sql/sqlite_store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace orvelle::facilities::sql {
namespace {

std::string error_of(sqlite3* db) { return sqlite3_errmsg(db); }

// Blobs travel as {"$blob": [bytes]} both ways; every other array or object is bound as JSON text.
Status bind(sqlite3_stmt* stmt, int index, const json& v) {
  int rc;
  if (v.is_null()) {
    rc = sqlite3_bind_null(stmt, index);
  } else if (v.is_boolean()) {
    rc = sqlite3_bind_int64(stmt, index, v.get<bool>() ? 1 : 0);
  } else if (v.is_number_integer()) {
    // Past INT64_MAX an unsigned value has no SQLite integer, so it is bound as a rounded double:
    // 18446744073709551615 becomes about 1.8446744073709552e19.
    rc = v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX)
             ? sqlite3_bind_double(stmt, index, v.get<double>())
             : sqlite3_bind_int64(stmt, index, v.get<std::int64_t>());
  } else if (v.is_number_float()) {
    rc = sqlite3_bind_double(stmt, index, v.get<double>());
  } else if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    // SQLITE_TRANSIENT makes SQLite copy the bytes. The blob and JSON text below are locals that
    // are gone before the statement is stepped.
    rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else if (v.is_object() && v.size() == 1 && v.contains("$blob") && v["$blob"].is_array()) {
    std::string bytes;
    for (const auto& b : v["$blob"]) {
      // Read as 64 bits: a narrower reading would wrap a large number into range (an unsigned one past the
      // signed range reads as negative).
      std::int64_t byte = b.is_number_integer() ? b.get<std::int64_t>() : -1;
      if (byte < 0 || byte > 255) return fail("a blob holds bytes 0 to 255");
      bytes.push_back(static_cast<char>(byte));
    }
    // data() of an empty string is not null, so an empty list binds a zero-length blob and not
    // NULL.
    rc = sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  } else {
    std::string text = v.dump(-1, ' ', false, json::error_handler_t::replace);
    rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) return fail("failed to bind value $" + std::to_string(index));
  return ok_status();
}

json column_value(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(stmt, i);
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      // The length is asked for after the text, as fetching the text may convert the value.
      // Passing it keeps zero bytes inside the text.
      return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
      json out = json::array();
      for (int k = 0, n = sqlite3_column_bytes(stmt, i); k < n; ++k) out.push_back(bytes[k]);
      return json{{"$blob", out}};
    }
    default: return nullptr;
  }
}

struct Finalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

}  // namespace

SqliteStore::~SqliteStore() { sqlite3_close_v2(db_); }

// sqlite3_exec runs several statements in a row, so a migration script may hold more than one,
// which run would refuse.
Status SqliteStore::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : error_of(db_);
    sqlite3_free(message);
    return fail(text);
  }
  return ok_status();
}

Result<std::unique_ptr<SqliteStore>> SqliteStore::open(const std::filesystem::path& file,
                                                       std::span<const Migration> migrations) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return fail("failed to create the store directory: " + ec.message());
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // The store takes the handle before rc is checked: SQLite usually gives one even when opening
  // fails, and it must still be closed, which the destructor does. db is null only when memory ran
  // out.
  std::unique_ptr<SqliteStore> store(new SqliteStore(db, file));
  if (rc != SQLITE_OK) return fail("failed to open the store: " + (db ? error_of(db) : std::string("out of memory")));
  sqlite3_busy_timeout(db, 5000);
  // WAL keeps committed transactions across a crash at any moment; foreign keys make the cascades real.
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
    if (auto s = store->exec(pragma); !s) return fail("failed to prepare the store: " + s.error());
  }
  if (auto s = store->migrate(migrations); !s) return fail(s.error());
  return store;
}

// Each missing version shares one transaction with its ledger row, so script and record land
// together or not at all. With 1 in the ledger and 1, 2, 3 given, 2 and 3 run; if 3 fails, 2 stays
// and the next open starts at 3.
Status SqliteStore::migrate(std::span<const Migration> migrations) {
  std::string ledger = std::string("CREATE TABLE IF NOT EXISTS ") + migration_ledger +
                       " (version INTEGER PRIMARY KEY, description TEXT NOT NULL, applied_at INTEGER NOT NULL)";
  if (auto s = exec(ledger.c_str()); !s) return fail("failed to create the migration ledger: " + s.error());
  auto applied = run({std::string("SELECT version FROM ") + migration_ledger, json::array()}, true);
  if (!applied) return fail("failed to read the migration ledger: " + applied.error());
  std::vector<std::int64_t> done;
  for (const auto& row : *applied) done.push_back(row["version"].get<std::int64_t>());
  std::vector<Migration> missing;
  for (const auto& m : migrations)
    if (std::find(done.begin(), done.end(), m.version) == done.end()) missing.push_back(m);
  std::sort(missing.begin(), missing.end(), [](const auto& a, const auto& b) { return a.version < b.version; });
  for (const auto& m : missing) {
    auto failed = [&](const std::string& why) {
      (void)exec("ROLLBACK");
      return fail("migration " + std::to_string(m.version) + " (" + std::string(m.description) + ") failed: " + why);
    };
    if (auto s = exec("BEGIN IMMEDIATE"); !s) return failed(s.error());
    if (auto s = exec(std::string(m.sql).c_str()); !s) return failed(s.error());
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    auto recorded = run({std::string("INSERT INTO ") + migration_ledger + " (version, description, applied_at) VALUES ($1, $2, $3)",
                         json::array({m.version, m.description, now.count()})},
                        false);
    if (!recorded) return failed(recorded.error());
    if (auto s = exec("COMMIT"); !s) return failed(s.error());
  }
  return ok_status();
}

Result<json> SqliteStore::run(const Statement& st, bool rows) {
  if (!st.values.is_array()) return fail("values must be a list");
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(db_, st.query.data(), static_cast<int>(st.query.size()), 0, &raw, &tail) != SQLITE_OK)
    return fail(error_of(db_));
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt(raw);
  if (!stmt) return fail("empty statement");
  // One statement per call: text after it (other than spaces and comments) would be skipped unseen.
  const char* end = st.query.data() + st.query.size();
  // Preparing the tail tests it: spaces and comments give a null statement and pass, while "SELECT
  // 1; SELECT 2" gives a second statement and is refused. A tail that does not compile is refused
  // as well.
  sqlite3_stmt* next = nullptr;
  int rest = sqlite3_prepare_v3(db_, tail, static_cast<int>(end - tail), 0, &next, nullptr);
  std::unique_ptr<sqlite3_stmt, Finalizer> extra(next);
  if (rest != SQLITE_OK || extra) return fail("only one statement at a time is supported");
  // Placeholders are numbered: $n takes the n-th value, wherever and however often it appears.
  for (int i = 1, n = sqlite3_bind_parameter_count(raw); i <= n; ++i) {
    const char* name = sqlite3_bind_parameter_name(raw, i);
    if (!name || name[0] != '$') return fail("only numbered placeholders ($1, $2, ...) are supported");
    char* end = nullptr;
    long position = std::strtol(name + 1, &end, 10);
    // "$" alone reads as 0 and "$1a" stops at 'a', so both are refused. A number too large for
    // long becomes LONG_MAX and fails the size check below.
    if (*end != '\0' || position < 1) return fail(std::string("invalid placeholder ") + name);
    if (static_cast<size_t>(position) > st.values.size())
      return fail(std::string("no value for placeholder ") + name);
    if (auto s = bind(raw, i, st.values[static_cast<size_t>(position - 1)]); !s) return fail(s.error());
  }
  json out = json::array();
  // Column names once per statement; rows are built by appending (a name given twice keeps the last value).
  std::vector<std::string> names;
  bool unique_names = true;
  for (int c = 0, n = sqlite3_column_count(raw); c < n && rows; ++c) {
    names.emplace_back(sqlite3_column_name(raw, c));
    unique_names = unique_names && std::count(names.begin(), names.end(), names.back()) == 1;
  }
  int rc;
  // Stepping goes on even when rows are not wanted, since a statement such as INSERT ... RETURNING
  // is finished only at SQLITE_DONE.
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    if (!rows) continue;
    json row = json::object();
    auto& fields = row.get_ref<json::object_t&>();
    fields.reserve(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) {
      // emplace_back does not look for an equal key, so it serves only unique names. "SELECT a.id,
      // b.id" goes the other way and keeps b.id.
      if (unique_names)
        fields.emplace_back(names[c], column_value(raw, static_cast<int>(c)));
      else
        row[names[c]] = column_value(raw, static_cast<int>(c));
    }
    out.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return fail(error_of(db_));
  if (rows) return out;
  // Both numbers belong to the connection, not to the statement, so they must be read while the
  // caller still holds the lock.
  return json{{"rowsAffected", sqlite3_changes64(db_)}, {"lastInsertId", sqlite3_last_insert_rowid(db_)}};
}

Result<json> SqliteStore::execute(const Statement& statement) {
  std::lock_guard lock(mutex_);
  return run(statement, false);
}

Result<json> SqliteStore::select(const Statement& statement) {
  std::lock_guard lock(mutex_);
  return run(statement, true);
}

Result<json> SqliteStore::transaction(const std::vector<Statement>& statements) {
  std::lock_guard lock(mutex_);
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens before the
  // first statement and not halfway through.
  if (auto s = exec("BEGIN IMMEDIATE"); !s) return fail(s.error());
  json answers = json::array();
  for (const auto& st : statements) {
    auto r = run(st, false);
    if (!r) {
      (void)exec("ROLLBACK");
      return fail(r.error());
    }
    answers.push_back(std::move(*r));
  }
  // COMMIT can fail and leave the transaction open, for instance on a deferred foreign key;
  // without the rollback the next BEGIN would fail.
  if (auto s = exec("COMMIT"); !s) {
    (void)exec("ROLLBACK");
    return fail(s.error());
  }
  return answers;
}

}  // namespace orvelle::facilities::sql
