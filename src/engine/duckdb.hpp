#pragma once
// A thin RAII layer over DuckDB's C API: in-memory databases, their connections, and
// materialised results read chunk by chunk.
#include <duckdb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cancel.hpp"
#include "engine/private_dir.hpp"
#include "lib/result.hpp"

namespace orvelle::engine {

class QueryResult;

class Database {
 public:
  // A private in-memory database; nothing is shared between calls. It works under the current engine
  // limits, and spills to a private folder of its own that is removed with it.
  static Result<Database> open();
  // The process's database for its own reads of files (pages, file facts), kept open between calls:
  // opening and closing a database costs several times such a read. Only queries the app writes itself
  // run there, and they leave nothing behind; user SQL gets a private database of its own.
  static Result<std::shared_ptr<Database>> reader();
  Database(Database&& o) noexcept : db_(o.db_), spill_(std::move(o.spill_)) { o.db_ = nullptr; }
  ~Database();
  duckdb_database handle() const { return db_; }
  const std::filesystem::path& spill_dir() const { return spill_.path(); }

 private:
  static Result<Database> open_with(std::span<const std::pair<const char*, std::string>> extra);
  Database(duckdb_database db, PrivateDir spill) : db_(db), spill_(std::move(spill)) {}
  duckdb_database db_ = nullptr;
  PrivateDir spill_;  // destroyed after the database is closed
};

class Connection {
 public:
  static Result<Connection> open(const Database& db);
  Connection(Connection&& o) noexcept : con_(o.con_), cancel_(std::move(o.cancel_)) { o.con_ = nullptr; }
  ~Connection();

  Result<QueryResult> query(const std::string& sql);
  Status exec(const std::string& sql);
  // Exactly one statement, which must be a query; anything else is refused before it runs. Result
  // columns whose type `keep` refuses come back as the engine's text (VARCHAR) under their own names.
  Result<QueryResult> run_single_query(const std::string& sql, bool (*keep)(duckdb_type) = nullptr);
  // The same, with the rows not gathered first: they are made as `next_chunk` asks for them, so a result
  // of any length takes little memory (read it with `next_chunk` only).
  Result<QueryResult> stream_single_query(const std::string& sql, bool (*keep)(duckdb_type) = nullptr);
  duckdb_connection handle() const { return con_; }

 private:
  Result<QueryResult> single_query(const std::string& sql, bool (*keep)(duckdb_type), bool stream);
  Connection(duckdb_connection con, std::shared_ptr<CancelToken> cancel) : con_(con), cancel_(std::move(cancel)) {}
  duckdb_connection con_ = nullptr;
  std::shared_ptr<CancelToken> cancel_;  // the command's token this connection answers to, if any
};

// A database with one connection of the call's own: what every call of a command works in.
struct Session {
  std::shared_ptr<Database> db;
  Connection con;
  // A private database (see Database::open).
  static Result<Session> open();
  // A connection to the reader database (see Database::reader).
  static Result<Session> reader();
};

class QueryResult {
 public:
  QueryResult() = default;
  QueryResult(QueryResult&& o) noexcept : result_(o.result_), valid_(o.valid_) { o.valid_ = false; }
  QueryResult& operator=(QueryResult&& o) noexcept;
  ~QueryResult();

  std::size_t column_count();
  std::string column_name(std::size_t i);
  duckdb_type column_type(std::size_t i);
  std::uint64_t row_count();

  // Visits every chunk in order; `first_row` is the chunk's first row in the whole result.
  void for_each_chunk(const std::function<void(duckdb_data_chunk, std::uint64_t first_row)>& visit);
  // A text column, all rows (null where missing). The column must be VARCHAR.
  std::vector<std::optional<std::string>> text_column(std::size_t col);
  // The next chunk in order (the caller destroys it), null after the last; the engine's error when making
  // it failed (a streamed result finds errors in its data only here).
  Result<duckdb_data_chunk> next_chunk();
  // The first value of the first column as an unsigned integer (for count queries).
  std::uint64_t first_count();

  duckdb_result* raw() { return &result_; }
  void mark_valid() { valid_ = true; }

 private:
  duckdb_result result_{};
  bool valid_ = false;
};

// SQL identifier and string literal quoting.
std::string quote_identifier(std::string_view name);
std::string quote_literal(std::string_view text);

bool is_native_json_type(duckdb_type t);  // rendered without a text cast
bool is_plain_text_type(duckdb_type t);   // integers, booleans and text: written as CSV without the engine's help

}  // namespace orvelle::engine
