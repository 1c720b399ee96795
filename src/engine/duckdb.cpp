/*
 * Opens in-memory engine databases with fixed settings, connects to them, runs SQL and hands out
 * results that free themselves. A connection joins the thread's cancel token when it opens, and
 * both query paths look at that token before they start. Connection::query runs the program's own
 * statements; single_query takes SQL from outside, admits one SELECT and may wrap it so that
 * chosen columns arrive as text. Results are then read through chunks, either all at hand or
 * fetched one by one. A Session pairs a connection with its database, which is private from open()
 * and shared from reader().
 */
#include "engine/duckdb.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include "engine/library.hpp"
#include "engine/limits.hpp"
#include "engine/temp_file.hpp"

namespace orvelle::engine {

namespace {

// The one statement of `sql` without what follows it: separators, white space and comments, which
// would break the statement once it is wrapped in another ("SELECT ... FROM (<sql>)").
std::string_view statement_body(std::string_view sql) {
  // `i` passes over everything, `end` only moves past statement text. `SELECT 1; -- x` is
  // therefore cut to `SELECT 1`, while a comment between two words stays in.
  std::size_t end = 0;  // just after the last character that belongs to the statement
  std::size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      auto nl = sql.find('\n', i);
      i = nl == std::string_view::npos ? sql.size() : nl + 1;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      int depth = 1;  // block comments nest
      for (i += 2; i < sql.size() && depth > 0; ++i) {
        if (sql.compare(i, 2, "/*") == 0) ++depth, ++i;
        else if (sql.compare(i, 2, "*/") == 0) --depth, ++i;
      }
    } else if (c == '\'' || c == '"') {
      auto close = sql.find(c, i + 1);  // a doubled quote is two quoted runs back to back
      // Comment marks and semicolons inside quotes are jumped over with the rest, so `'a--b;'`
      // counts whole. An unclosed quote takes all that is left.
      i = close == std::string_view::npos ? sql.size() : close + 1;
      end = i;
    } else if (c == '$') {
      auto tag_end = sql.find('$', i + 1);
      std::string_view tag = tag_end == std::string_view::npos ? "" : sql.substr(i, tag_end - i + 1);
      bool is_tag = !tag.empty();
      for (char t : tag.substr(1, tag.size() > 1 ? tag.size() - 2 : 0))
        is_tag = is_tag && (std::isalnum(static_cast<unsigned char>(t)) || t == '_');
      if (is_tag) {
        // Only the same tag closes the run, so in `$a$ it's; $a$` neither the quote nor the
        // semicolon is looked at.
        auto close = sql.find(tag, i + tag.size());
        i = close == std::string_view::npos ? sql.size() : close + tag.size();
      } else {
        ++i;
      }
      end = i;
    } else {
      // The cast matters for bytes above 127: they are negative where char is signed, and isspace
      // is undefined for those.
      if (!std::isspace(static_cast<unsigned char>(c)) && c != ';') end = i + 1;
      ++i;
    }
  }
  return sql.substr(0, end);
}

}  // namespace

Result<Database> Database::open() { return open_with({}); }

// The order is library, spill folder, configuration, open. Once created, the configuration must be
// destroyed on each way out. `extra` is applied after the settings below, so an entry of the same
// name has the last word.
Result<Database> Database::open_with(std::span<const std::pair<const char*, std::string>> extra) {
  if (auto loaded = load_library(); !loaded) return fail(loaded.error());
  // The engine's default spill folder is ".tmp" under the working directory, which its file lock-down
  // keeps readable; a private absolute folder per database leaves no relative door open.
  auto spill = PrivateDir::create();
  if (!spill) return fail(spill.error());
  duckdb_config config = nullptr;
  if (duckdb_create_config(&config) != DuckDBSuccess) return fail("failed to configure the engine");
  Limits limits = current_limits();
  // Shifting by 20 turns bytes into whole MiB, rounded down: 1610612736 bytes become "1536MiB".
  // Anything under 1 MiB is raised to 1, and threads likewise, so no setting is ever written as
  // zero.
  const std::pair<const char*, std::string> settings[] = {
      // Extensions ship built in; nothing is ever downloaded or loaded from disk at run time.
      {"autoinstall_known_extensions", "false"},
      {"autoload_known_extensions", "false"},
      {"temp_directory", spill->path().string()},
      {"memory_limit", std::to_string(std::max<std::uint64_t>(limits.memory_bytes >> 20, 1)) + "MiB"},
      {"max_temp_directory_size", std::to_string(std::max<std::uint64_t>(limits.spill_bytes >> 20, 1)) + "MiB"},
      {"threads", std::to_string(std::max(limits.threads, 1u))},
  };
  for (auto group : {std::span<const std::pair<const char*, std::string>>(settings), extra}) {
    for (const auto& [name, value] : group) {
      if (duckdb_set_config(config, name, value.c_str()) != DuckDBSuccess) {
        duckdb_destroy_config(&config);
        return fail(std::string("failed to configure the engine: ") + name);
      }
    }
  }
  duckdb_database db = nullptr;
  char* error = nullptr;
  // A null path opens the database in memory. The configuration is destroyed right after, whether
  // or not the open worked.
  duckdb_state state = duckdb_open_ext(nullptr, &db, config, &error);
  duckdb_destroy_config(&config);
  if (state != DuckDBSuccess) {
    // The text is the engine's allocation, so it is copied before it is freed.
    std::string message = error ? error : "failed to open the engine";
    duckdb_free(error);
    return fail(message);
  }
  // The spill folder moves into the database, because the engine uses it for as long as the
  // database is open.
  return Database(db, std::move(*spill));
}

// Shares one database among callers and builds a new one when the limits differ from those it was
// built with. The mutex also covers the opening, so two first callers do not each build one. A
// failed build leaves the kept database as it was, and the next call tries again.
Result<std::shared_ptr<Database>> Database::reader() {
  static std::mutex mutex;
  static std::shared_ptr<Database> kept;
  static Limits kept_limits;
  std::lock_guard lock(mutex);
  Limits limits = current_limits();
  if (!kept || kept_limits != limits) {
    // Files change under their names between reads; the engine's cache of file contents would answer
    // from what it read before.
    const std::pair<const char*, std::string> uncached[] = {{"enable_external_file_cache", "false"}};
    auto db = open_with(uncached);
    if (!db) return fail(db.error());
    kept = std::make_shared<Database>(std::move(*db));  // the one before closes with its last user
    kept_limits = limits;
  }
  return kept;
}

Database::~Database() {
  if (db_) duckdb_close(&db_);
}

Result<Connection> Connection::open(const Database& db) {
  duckdb_connection con = nullptr;
  if (duckdb_connect(db.handle(), &con) != DuckDBSuccess) return fail("failed to connect to the engine");
  // Outside a CancelScope the token is null and the connection cannot be cancelled. If the cancel
  // came first, attach refuses; no Connection owns the raw handle yet, so it is closed here by
  // hand.
  auto cancel = current_cancel_token();
  if (cancel && !cancel->attach(con)) {
    duckdb_disconnect(&con);
    return fail(std::string(cancelled_message));
  }
  return Connection(con, std::move(cancel));
}

Connection::~Connection() {
  // Detaching comes first and waits for the token's mutex. The other way round, cancel() could
  // interrupt a handle that is already closed.
  if (cancel_ && con_) cancel_->detach(con_);
  if (con_) duckdb_disconnect(&con_);
}

Result<QueryResult> Connection::query(const std::string& sql) {
  // The engine forgets an interrupt when a query starts: a cancelled command starts none.
  if (cancel_ && cancel_->cancelled()) return fail(std::string(cancelled_message));
  QueryResult r;
  duckdb_state state = duckdb_query(con_, sql.c_str(), r.raw());
  // Marked before the state is looked at: a failed query also fills the result, which holds the
  // error text read below and has to be destroyed like any other.
  r.mark_valid();
  if (state != DuckDBSuccess) {
    const char* e = duckdb_result_error(r.raw());
    // The statement is the program's own, not the user's: its text ("LINE 1: DESCRIBE ...") is left out.
    std::string message = name_user_files(e ? e : "query failed");
    if (auto at = message.find("\nLINE "); at != std::string::npos) message.erase(at);
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
    return fail(message);
  }
  return r;
}

Status Connection::exec(const std::string& sql) {
  auto r = query(sql);
  if (!r) return fail(r.error());
  return ok_status();
}

namespace {

// Runs a prepared statement into `out`; streamed, its rows are made as they are fetched. The error text,
// or empty on success.
std::string execute(duckdb_prepared_statement prepared, bool stream, QueryResult& out) {
  // Without streaming all rows are computed here, so an error in a late row already shows in this
  // call. With streaming it may appear only in next_chunk.
  if (!stream) {
    duckdb_state state = duckdb_execute_prepared(prepared, out.raw());
    out.mark_valid();
    const char* e = state == DuckDBSuccess ? nullptr : duckdb_result_error(out.raw());
    return state == DuckDBSuccess ? "" : (e ? e : "query failed");
  }
  duckdb_pending_result pending = nullptr;
  if (duckdb_pending_prepared_streaming(prepared, &pending) != DuckDBSuccess) {
    // The message belongs to the pending result, so it is copied before that is destroyed. A
    // failed call may leave an object behind that needs destroying too.
    const char* e = pending ? duckdb_pending_error(pending) : nullptr;
    std::string message = e ? e : "query failed";
    duckdb_destroy_pending(&pending);
    return message;
  }
  duckdb_state state = duckdb_execute_pending(pending, out.raw());
  duckdb_destroy_pending(&pending);
  out.mark_valid();
  const char* e = state == DuckDBSuccess ? nullptr : duckdb_result_error(out.raw());
  return state == DuckDBSuccess ? "" : (e ? e : "query failed");
}

}  // namespace

Result<QueryResult> Connection::run_single_query(const std::string& sql, bool (*keep)(duckdb_type)) {
  return single_query(sql, keep, false);
}

Result<QueryResult> Connection::stream_single_query(const std::string& sql, bool (*keep)(duckdb_type)) {
  return single_query(sql, keep, true);
}

// Splits the text into statements, prepares the only one, checks that it is a SELECT, wraps it if
// a column needs casting, and runs it. `keep` says which column types stay as they are; null keeps
// them all.
Result<QueryResult> Connection::single_query(const std::string& sql, bool (*keep)(duckdb_type), bool stream) {
  if (cancel_ && cancel_->cancelled()) return fail(std::string(cancelled_message));
  duckdb_extracted_statements statements = nullptr;
  idx_t count = duckdb_extract_statements(con_, sql.c_str(), &statements);
  // Frees the extracted statements on each return. The prepared statement has no such guard and is
  // destroyed by hand before each exit.
  struct Cleanup {
    duckdb_extracted_statements* s;
    ~Cleanup() { duckdb_destroy_extracted(s); }
  } cleanup{&statements};
  // Zero stands for a parse error as well as for text without a statement. Only the first has an
  // error text, so the second gets the fixed message.
  if (count == 0) {
    const char* e = statements ? duckdb_extract_statements_error(statements) : nullptr;
    return fail(e && *e ? e : "Parser Error: no statement to run");
  }
  // `SELECT 1; SELECT 2` counts two and is refused before either is prepared.
  if (count > 1) return fail("Invalid Input Error: only one statement can be run at a time, found " + std::to_string(count));
  duckdb_prepared_statement prepared = nullptr;
  if (duckdb_prepare_extracted_statement(con_, statements, 0, &prepared) != DuckDBSuccess) {
    // The error text lives in the prepared statement, hence the copy before it is destroyed.
    std::string e = duckdb_prepare_error(prepared) ? duckdb_prepare_error(prepared) : "failed to prepare the query";
    duckdb_destroy_prepare(&prepared);
    return fail(name_user_files(e));
  }
  duckdb_statement_type type = duckdb_prepared_statement_type(prepared);
  // Preparing does not run the statement, so anything but a query is turned away before it has an
  // effect.
  if (type != DUCKDB_STATEMENT_TYPE_SELECT) {
    duckdb_destroy_prepare(&prepared);
    return fail("Permission Error: only queries (SELECT ...) can be run over the table");
  }
  // Columns to read as text: wrap the (validated, single) query and cast them, keeping their names.
  std::string casts;
  // Stays false when `keep` is null or accepts each column; the casts are then unused and the
  // statement already prepared runs as it is.
  bool wrap = false;
  for (idx_t c = 0, n = duckdb_prepared_statement_column_count(prepared); keep && c < n; ++c) {
    duckdb_logical_type t = duckdb_prepared_statement_column_logical_type(prepared, c);
    bool kept = keep(duckdb_get_type_id(t));
    duckdb_destroy_logical_type(&t);
    wrap = wrap || !kept;
    // Columns are addressed by position, so duplicate or empty names cause no ambiguity. For `id`
    // BIGINT, kept, and `price` DOUBLE, not kept, the list becomes `#1 AS "id", CAST(#2 AS
    // VARCHAR) AS "price"`.
    std::string ref = "#" + std::to_string(c + 1);
    // The engine hands over a copy of the name, ours to free.
    const char* given = duckdb_prepared_statement_column_name(prepared, c);
    std::string name = given ? given : "";
    duckdb_free(const_cast<char*>(given));
    casts += (c ? ", " : "") + (kept ? ref : "CAST(" + ref + " AS VARCHAR)") + " AS " + quote_identifier(name);
  }
  if (wrap) {
    // Released first, because the variable receives the wrapped statement below and the old handle
    // would be lost.
    duckdb_destroy_prepare(&prepared);
    std::string inner(statement_body(sql));
    // The line break before the bracket would end a line comment, which could otherwise swallow
    // the bracket.
    if (duckdb_prepare(con_, ("SELECT " + casts + " FROM (" + inner + "\n)").c_str(), &prepared) != DuckDBSuccess) {
      std::string e = duckdb_prepare_error(prepared) ? duckdb_prepare_error(prepared) : "failed to prepare the query";
      duckdb_destroy_prepare(&prepared);
      return fail(name_user_files(e));
    }
  }
  QueryResult r;
  std::string error = execute(prepared, stream, r);
  duckdb_destroy_prepare(&prepared);
  if (!error.empty()) return fail(name_user_files(error));
  return r;
}

// A null chunk can mean the end or a failure, and only the result's error text tells them apart.
// The end is returned as a successful null; any other chunk is the caller's to destroy.
Result<duckdb_data_chunk> QueryResult::next_chunk() {
  duckdb_data_chunk chunk = duckdb_fetch_chunk(result_);
  if (chunk) return chunk;
  const char* e = duckdb_result_error(&result_);
  if (e && *e) return fail(name_user_files(e));
  return static_cast<duckdb_data_chunk>(nullptr);
}

Result<Session> Session::open() {
  auto db = Database::open();
  if (!db) return fail(db.error());
  auto con = Connection::open(*db);
  if (!con) return fail(con.error());
  return Session{std::make_shared<Database>(std::move(*db)), std::move(*con)};
}

// The connection is new, the database shared. The session's own pointer keeps that database open
// even after Database::reader has replaced it with a newer one.
Result<Session> Session::reader() {
  auto db = Database::reader();
  if (!db) return fail(db.error());
  auto con = Connection::open(**db);
  if (!con) return fail(con.error());
  return Session{std::move(*db), std::move(*con)};
}

// The engine's result is a plain struct, so copying it leaves two holders of the same data;
// clearing `o.valid_` makes sure only one destroys it. Without the self check, a self-move would
// free the result it keeps.
QueryResult& QueryResult::operator=(QueryResult&& o) noexcept {
  if (this != &o) {
    if (valid_) duckdb_destroy_result(&result_);
    result_ = o.result_;
    valid_ = o.valid_;
    o.valid_ = false;
  }
  return *this;
}

QueryResult::~QueryResult() {
  if (valid_) duckdb_destroy_result(&result_);
}

std::size_t QueryResult::column_count() { return duckdb_column_count(&result_); }
std::string QueryResult::column_name(std::size_t i) { return duckdb_column_name(&result_, i); }
duckdb_type QueryResult::column_type(std::size_t i) { return duckdb_column_type(&result_, i); }

std::uint64_t QueryResult::row_count() {
  std::uint64_t n = 0;
  for (idx_t c = 0, chunks = duckdb_result_chunk_count(result_); c < chunks; ++c) {
    duckdb_data_chunk chunk = duckdb_result_get_chunk(result_, c);
    n += duckdb_data_chunk_get_size(chunk);
    duckdb_destroy_data_chunk(&chunk);
  }
  return n;
}

// Passes each chunk with the index of its first row: chunks of 2048 and 100 rows get 0 and 2048. A
// chunk is destroyed once the visit returns, so the visitor must copy what it wants to keep.
// Streamed results are read with next_chunk instead.
void QueryResult::for_each_chunk(const std::function<void(duckdb_data_chunk, std::uint64_t)>& visit) {
  std::uint64_t first = 0;
  for (idx_t c = 0, chunks = duckdb_result_chunk_count(result_); c < chunks; ++c) {
    duckdb_data_chunk chunk = duckdb_result_get_chunk(result_, c);
    idx_t size = duckdb_data_chunk_get_size(chunk);
    visit(chunk, first);
    first += size;
    duckdb_destroy_data_chunk(&chunk);
  }
}

// The column must be VARCHAR, as its data is read as engine strings without a type check. SQL NULL
// becomes an empty optional, distinct from an empty string.
std::vector<std::optional<std::string>> QueryResult::text_column(std::size_t col) {
  std::vector<std::optional<std::string>> out;
  for_each_chunk([&](duckdb_data_chunk chunk, std::uint64_t) {
    duckdb_vector v = duckdb_data_chunk_get_vector(chunk, col);
    auto* values = static_cast<duckdb_string_t*>(duckdb_vector_get_data(v));
    uint64_t* validity = duckdb_vector_get_validity(v);
    for (idx_t r = 0, n = duckdb_data_chunk_get_size(chunk); r < n; ++r) {
      // The engine gives no validity mask when a vector has no NULLs, so a null mask means that
      // each row is valid.
      if (validity && !duckdb_validity_row_is_valid(validity, r))
        out.emplace_back(std::nullopt);
      else
        out.emplace_back(std::string(duckdb_string_t_data(&values[r]), duckdb_string_t_length(values[r])));
    }
  });
  return out;
}

// Reads the first column of the first row, as for `SELECT count(*)`. The column must be a 64-bit
// integer, since anything but UBIGINT is read as a signed one. No rows give 0.
std::uint64_t QueryResult::first_count() {
  std::uint64_t value = 0;
  bool seen = false;
  duckdb_type type = column_type(0);
  for_each_chunk([&](duckdb_data_chunk chunk, std::uint64_t) {
    if (seen || duckdb_data_chunk_get_size(chunk) == 0) return;
    void* data = duckdb_vector_get_data(duckdb_data_chunk_get_vector(chunk, 0));
    value = type == DUCKDB_TYPE_UBIGINT ? static_cast<uint64_t*>(data)[0]
                                        : static_cast<std::uint64_t>(static_cast<int64_t*>(data)[0]);
    seen = true;
  });
  return value;
}

// FLOAT and DOUBLE are native JSON types but not plain here: as `keep` in a single query, this
// would have them cast to VARCHAR.
bool is_plain_text_type(duckdb_type t) {
  return t != DUCKDB_TYPE_FLOAT && t != DUCKDB_TYPE_DOUBLE && is_native_json_type(t);
}

// Doubles inner quotes, so `a"b` becomes `"a""b"` and the name cannot end the identifier early.
std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The same for string values: `it's` becomes `'it''s'`.
std::string quote_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Types not listed, such as HUGEINT, DECIMAL, dates and nested types, give false.
bool is_native_json_type(duckdb_type t) {
  switch (t) {
    case DUCKDB_TYPE_BOOLEAN:
    case DUCKDB_TYPE_TINYINT:
    case DUCKDB_TYPE_SMALLINT:
    case DUCKDB_TYPE_INTEGER:
    case DUCKDB_TYPE_BIGINT:
    case DUCKDB_TYPE_UTINYINT:
    case DUCKDB_TYPE_USMALLINT:
    case DUCKDB_TYPE_UINTEGER:
    case DUCKDB_TYPE_UBIGINT:
    case DUCKDB_TYPE_FLOAT:
    case DUCKDB_TYPE_DOUBLE:
    case DUCKDB_TYPE_VARCHAR: return true;
    default: return false;
  }
}

}  // namespace orvelle::engine
