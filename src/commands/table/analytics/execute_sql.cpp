#include "commands/table/analytics/execute_sql.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "commands/table/analytics/csv_writer.hpp"
#include "commands/table/analytics/sql_functions.hpp"
#include "commands/table/errors/classify.hpp"
#include "commands/table/io/csv_scan.hpp"
#include "commands/table/io/json_scan.hpp"
#include "engine/sandbox.hpp"
#include "engine/temp_file.hpp"
#include "lib/log/logger.hpp"
#include "lib/os_error.hpp"
#include "lib/utf8.hpp"

namespace orvelle::commands::table::analytics {
namespace {

constexpr const char* empty_csv = "empty CSV file: there is no header line";

// A CSV read error surfaces when the query scans "data"; those keep the CSV hints.
bool is_csv_read_error(std::string_view message) {
  return message.find("CSV Error") != std::string_view::npos || message.find("sniff") != std::string_view::npos ||
         message.find("CSV file") != std::string_view::npos;
}

// "query_result_<seconds>.csv", or with "_2", "_3", ... when a file of that second exists already.
Result<std::pair<std::filesystem::path, int>> create_result_file(const std::filesystem::path& dir) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  for (int n = 1; n < 10000; ++n) {
    std::string name = "query_result_" + std::to_string(seconds) + (n > 1 ? "_" + std::to_string(n) : "") + ".csv";
    auto path = dir / name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return std::make_pair(path, fd);
    if (errno != EEXIST) return fail("Failed to create CSV file: " + std::string(std::strerror(errno)));
  }
  return fail("Failed to create CSV file: too many results in one second");
}

// One chunk of a streamed result, destroyed with its owner.
class Chunk {
 public:
  explicit Chunk(duckdb_data_chunk c) : chunk_(c) {}
  Chunk(Chunk&& o) noexcept : chunk_(o.chunk_) { o.chunk_ = nullptr; }
  Chunk& operator=(Chunk&&) = delete;
  ~Chunk() {
    if (chunk_) duckdb_destroy_data_chunk(&chunk_);
  }
  duckdb_data_chunk get() const { return chunk_; }

 private:
  duckdb_data_chunk chunk_;
};

enum class Kind { csv, parquet, json, jsonl };

// The table's kind: the engine reader an input file's name asks for; CSV text and any other name are CSV.
Kind kind_of(const SqlRequest& r) {
  if (r.csv_data) return Kind::csv;
  auto ext = lowercase_extension(*r.input_path);
  if (!ext) return Kind::csv;
  if (*ext == "parquet") return Kind::parquet;
  if (*ext == "json") return Kind::json;
  if (*ext == "jsonl") return Kind::jsonl;
  return Kind::csv;
}

// What a query may fail on while reading a Parquet or JSON table.
bool is_file_read_error(std::string_view message) {
  for (std::string_view word : {"IO Error", "Invalid Input Error", "Malformed JSON", "parquet", "Parquet", "JSON"})
    if (message.find(word) != std::string_view::npos) return true;
  return false;
}

// The engine's text without the statement it was given ("LINE 1: CREATE VIEW data AS ..."), which is
// ours and not the user's.
std::string without_statement(std::string message) {
  if (auto at = message.find("\nLINE "); at != std::string::npos) message.erase(at);
  if (auto at = message.find("\n\nLINE "); at != std::string::npos) message.erase(at);
  return message;
}

struct Source {
  Kind kind;
  engine::TempFile file;
  std::string origin_path;  // the user's file; empty for CSV text
  bool text;
  Error read_failure(const std::string& engine_message) const {
    if (kind != Kind::csv)
      return fail("[" + std::filesystem::path(origin_path).filename().string() + "] " +
                  errors::clean_engine_message(without_statement(errors::adapt_engine_message(
                      io::renumber_json_lines(engine_message, kind == Kind::jsonl)))));
    std::string explained = explain_csv_failure(engine_message, file.path());
    if (text) return fail("CSV parsing failed: " + errors::describe_csv_text_error(errors::adapt_engine_message(explained)));
    return fail(errors::describe_csv_file_error(errors::adapt_csv_file_message(explained), origin_path));
  }
};

// "data" as a view over the table. An empty table fails here as the file metadata does, instead of
// reading as one nameless column. `line_too_long` tells the caller the CSV reader met a line longer
// than `lines` allows.
Result<Source> register_data(engine::Connection& con, const SqlRequest& r, CsvLines lines, bool& line_too_long) {
  Kind kind = kind_of(r);
  if (r.csv_data) {
    log::info(analytics_target, "[execute_sql] Reading from CSV data - size: {} bytes", r.csv_data->size());
    if (r.csv_data->find_first_not_of(" \t\r\n") == std::string::npos)
      return fail("CSV parsing failed: " + errors::describe_csv_text_error(empty_csv));
    auto file = engine::TempFile::create(*r.csv_data, "data.csv");
    if (!file) return fail("CSV parsing failed: " + errors::describe_csv_text_error(file.error()));
    Source source{kind, std::move(*file), "", true};
    if (auto s = con.exec("CREATE VIEW data AS SELECT * FROM " + read_csv_expression(source.file.path(), 1000, lines)); !s) {
      line_too_long = is_line_too_long_error(s.error());
      return source.read_failure(s.error());
    }
    return source;
  }
  const std::string& path = *r.input_path;
  std::string label = "[" + std::filesystem::path(path).filename().string() + "] ";
  log::info(analytics_target, "[execute_sql] Reading from file: {}", path);
  // Only regular files: a named pipe would hang the query, a device would never end.
  if (auto regular = require_regular_file(path); !regular) return fail(label + regular.error());
  static const char* alias_names[] = {"data.csv", "data.parquet", "data.json", "data.jsonl"};
  auto link = engine::TempFile::link(path, alias_names[static_cast<int>(kind)]);
  if (!link) return fail(label + link.error());
  Source source{kind, std::move(*link), path, false};
  std::string reader;
  switch (kind) {
    case Kind::csv: {
      auto head = io::slice_csv_records(path, 0, 0);
      if (!head) return fail(label + head.error());
      if (head->header.find_first_not_of(" \t\r\n") == std::string::npos)
        return fail(errors::describe_csv_file_error(empty_csv, path));
      if (auto text = check_csv_header_text(head->header); !text)
        return fail(text.error().find("UTF-16") != std::string::npos ? errors::describe_csv_file_error(text.error(), path)
                                                                      : label + text.error());
      reader = read_csv_expression(source.file.path(), 1000, lines, head->blank_lines_before_header);
      break;
    }
    case Kind::parquet: reader = read_parquet_expression(source.file.path()); break;
    case Kind::json:
    case Kind::jsonl: {
      // The schema of the first 100 objects, as the table pages read it; deep nesting is refused there.
      bool lines = kind == Kind::jsonl;
      auto schema = io::json_schema(con, path, lines);
      if (!schema) return fail(label + errors::clean_engine_message(without_statement(errors::adapt_engine_message(schema.error()))));
      if (schema->names.empty()) return fail(label + "The file holds no JSON objects to query.");
      reader = read_json_expression(source.file.path(), lines, 100, io::columns_argument(*schema));
      break;
    }
  }
  if (auto s = con.exec("CREATE VIEW data AS SELECT * FROM " + reader); !s) {
    line_too_long = kind == Kind::csv && is_line_too_long_error(s.error());
    return source.read_failure(s.error());
  }
  return source;
}

// One run of the query with the CSV reader set up for `lines`.
Result<json> run_sql_reading(const SqlRequest& r, CsvLines lines, bool& line_too_long) {
  Stopwatch start;
  auto session = engine::Session::open();
  if (!session) return fail("SQL error: " + session.error());
  engine::Connection* con = &session->con;

  // Register the table as "data": a view over the file, or over the sent text in a private temp file.
  Stopwatch read;
  auto source = register_data(*con, r, lines, line_too_long);
  if (!source) return fail(source.error());
  log::info(analytics_target, "[execute_sql] CSV read latency: {:.2f}ms", read.ms());

  if (auto s = register_sql_functions(*con); !s) return fail("SQL error: " + s.error());
  if (auto s = engine::lock_down(*con, {source->file.path()}); !s) return fail("SQL error: " + s.error());

  auto failure = [&](const std::string& message) -> Error {
    line_too_long = source->kind == Kind::csv && is_line_too_long_error(message);
    if (source->kind == Kind::csv && is_csv_read_error(message)) return source->read_failure(message);
    if (source->kind != Kind::csv && is_file_read_error(message)) return source->read_failure(message);
    return fail(errors::describe_sql_error(errors::adapt_engine_message(message)));
  };

  // The rows are streamed: the first ones are held until the result proves longer than the rows
  // answered, and from then on every chunk goes to the full result file as the engine makes it, so a
  // result of any length takes little memory.
  Stopwatch run;
  auto result = con->stream_single_query(r.sql, engine::is_plain_text_type);
  if (!result) return failure(result.error());
  std::ostringstream text;
  auto types = write_csv_header(*result, text);
  std::vector<Chunk> held;
  std::uint64_t rows = 0;
  std::optional<std::filesystem::path> path;
  std::ofstream file;
  auto discard = [&] {
    if (!path) return;
    file.close();
    std::error_code ec;
    std::filesystem::remove(*path, ec);
  };
  for (;;) {
    auto next = result->next_chunk();
    if (!next) {
      discard();
      return failure(next.error());
    }
    if (!*next) break;
    Chunk chunk(*next);
    idx_t size = duckdb_data_chunk_get_size(chunk.get());
    if (rows < r.max_rows) write_csv_rows(chunk.get(), types, r.max_rows - rows, text);
    if (!path && rows + size > r.max_rows) {
      auto dir = r.data_dir / "query_results";
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      if (ec) return fail("Failed to create query_results directory: " + ec.message());
      auto created = create_result_file(dir);
      if (!created) return fail(created.error());
      ::close(created->second);
      path = created->first;
      file.open(*path, std::ios::binary | std::ios::trunc);
      write_csv_header(*result, file);
      for (auto& before : held) write_csv_rows(before.get(), types, UINT64_MAX, file);
      held.clear();
    }
    if (path) write_csv_rows(chunk.get(), types, UINT64_MAX, file);
    else held.push_back(std::move(chunk));
    rows += size;
    if (path && !file) {
      int error = errno;
      discard();
      return fail("Failed to write full CSV to file: " + std::string(std::strerror(error)));
    }
  }
  log::info(analytics_target, "[execute_sql] SQL execution latency: {:.2f}ms", run.ms());
  log::info(analytics_target, "[execute_sql] Query returned {} rows (max_rows: {})", rows, r.max_rows);

  Stopwatch write;
  json output_path = nullptr;
  if (path) {
    file.close();
    if (!file) {
      int error = errno;
      discard();
      return fail("Failed to write full CSV to file: " + std::string(std::strerror(error)));
    }
    log::info(analytics_target, "[execute_sql] Saved full results ({} rows) to: {}", rows, path->string());
    output_path = path->string();
  }
  std::string csv = text.str();
  if (!is_valid_utf8(csv)) return fail("Failed to convert to string: the result is not valid UTF-8");
  log::info(analytics_target, "[execute_sql] Total CSV write latency: {:.2f}ms", write.ms());
  log::info(analytics_target, "[execute_sql] Blocking task completed in {:.2f}ms - output size: {} bytes, saved to: {}",
            start.ms(), csv.size(), output_path.is_null() ? std::string("N/A") : output_path.get<std::string>());
  json out = json::object();
  out["csvData"] = std::move(csv);
  out["outputPath"] = std::move(output_path);
  return out;
}

}  // namespace

Result<json> run_sql(const SqlRequest& r) {
  // A whole scan reads fastest within the engine's own line limit. A file with a longer line is read
  // again with room for it; the first run's partial result file is gone by then.
  bool line_too_long = false;
  auto out = run_sql_reading(r, CsvLines::engine_limit, line_too_long);
  if (out || !line_too_long) return out;
  log::info(analytics_target, "[execute_sql] A line is longer than the reader's default limit; reading again with room for it");
  return run_sql_reading(r, CsvLines::long_lines, line_too_long);
}

}  // namespace orvelle::commands::table::analytics
