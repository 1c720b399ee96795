/*
 * Builds the JSON record that describes a table file: size, modification time, column names and
 * row count. file_metadata fills in what stat gives, then picks a reader by the lowercased
 * extension and passes it the record to complete. Each reader returns either the finished record
 * or an error with a prefix naming the step that failed. Column names come from the engine. CSV
 * and JSONL rows are counted by a record walk, JSON arrays by their own counter and Parquet by a
 * query.
 */
#include "commands/table/io/file_metadata.hpp"

#include "lib/os_error.hpp"
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "commands/table/errors/classify.hpp"
#include "commands/table/io/csv_scan.hpp"
#include "commands/table/io/json_scan.hpp"
#include "commands/table/io/record_walk.hpp"
#include "engine/temp_file.hpp"
#include "lib/log/logger.hpp"

namespace orvelle::commands::table::io {
namespace {

// Runs the row count on a second thread while this one reads the header, then joins the two
// results. The thread borrows `file` by reference, which holds because the future from std::async
// waits for its thread when destroyed: a return on a bad header still blocks until the count ends.
Result<json> csv_metadata(const std::filesystem::path& file, json record) {
  Stopwatch step;
  // The line count streams the whole file; the engine's header read runs meanwhile.
  Stopwatch count;
  // The pass also leaves the run's record index of the file, for the deep pages read after it.
  auto counting = std::async(std::launch::async, [&]() -> Result<std::uint64_t> {
    auto walk = RecordWalk::open(file, RecordKind::csv);
    if (!walk) return fail(walk.error());
    auto totals = walk->totals();
    if (!totals) return fail(totals.error());
    return totals->lines;
  });
  HeaderError herr{};
  auto names = csv_header(file, &herr);
  if (!names) return fail((herr.opening ? "Failed to read CSV header: " : "Failed to parse CSV header: ") + herr.reason);
  log::info(io_target, "[get_file_metadata] CSV header read in {:.2f}ms - {} columns", step.ms(), names->size());
  // Blocks until the count is done; an exception thrown on that thread would be rethrown here.
  auto lines = counting.get();
  if (!lines) return fail("Failed to count CSV rows: " + lines.error());
  // The header takes one line off the total: 4 lines give 3 rows. The test keeps a count of 0 at
  // 0, since the unsigned subtraction would wrap.
  std::uint64_t rows = *lines > 0 ? *lines - 1 : 0;
  // `count` was started before the header read, so this time overlaps the header's and the two do
  // not add up.
  log::info(io_target, "[get_file_metadata] Row counting completed in {:.2f}ms - {} rows", count.ms(), rows);
  log::info(io_target, "[get_file_metadata] CSV completed in {:.2f}ms", step.ms());
  record["column_names"] = *names;
  record["num_rows"] = rows;
  return record;
}

Result<json> parquet_metadata(const std::filesystem::path& file, json record) {
  Stopwatch step;
  if (auto readable = check_readable(file); !readable) return fail("Failed to open Parquet file: " + readable.error());
  // Both engine queries below read the file through this alias, so they name its path and not the
  // caller's.
  auto alias = engine::TempFile::link(file, "input.parquet");
  if (!alias) return fail("Failed to open Parquet file: " + alias.error());
  auto e = engine::Session::reader();
  if (!e) return fail("Failed to read Parquet schema: " + e.error());
  auto schema = describe(e->con, read_parquet_expression(alias->path()));
  if (!schema) return fail("Failed to read Parquet schema: " + schema.error());
  log::info(io_target, "[get_file_metadata] Parquet schema read in {:.2f}ms - {} columns", step.ms(), schema->names.size());
  Stopwatch count;
  // The row count comes from the file's own metadata, not from reading every row.
  auto rows = e->con.query("SELECT count(*) FROM " + read_parquet_expression(alias->path()));
  if (!rows) return fail("Failed to read Parquet: " + rows.error());
  std::uint64_t n = rows->first_count();
  log::info(io_target, "[get_file_metadata] Row counting completed in {:.2f}ms - {} rows", count.ms(), n);
  log::info(io_target, "[get_file_metadata] Parquet completed in {:.2f}ms", step.ms());
  record["column_names"] = schema->names;
  record["num_rows"] = n;
  return record;
}

// Non-blank lines, by a pass that leaves the run's record index of the file.
Result<std::uint64_t> count_indexed_lines(const std::filesystem::path& file) {
  auto walk = RecordWalk::open(file, RecordKind::lines);
  if (!walk) return fail(walk.error());
  auto totals = walk->totals();
  if (!totals) return fail(totals.error());
  return totals->records;
}

// Serves both JSON forms, with `lines` choosing the error prefix, the counter and how the schema
// is read. The count comes first, so a file that fails it is never handed to json_schema.
Result<json> json_metadata(const std::filesystem::path& file, bool lines, json record) {
  Stopwatch step;
  if (auto readable = check_readable(file); !readable) return fail("Failed to open JSON file: " + readable.error());
  std::string failure = lines ? "Failed to read JSONL file: " : "Failed to read JSON file: ";
  auto session = engine::Session::reader();
  if (!session) return fail(failure + session.error());
  // For JSONL the walk's record total is used, not its line total: three objects and one blank
  // line give 3.
  auto n = lines ? count_indexed_lines(file) : count_json_array(file);
  if (!n) return fail(failure + n.error());
  auto schema = json_schema(session->con, file, lines);
  if (!schema) return fail(failure + schema.error());
  log::info(io_target, "[get_file_metadata] JSON read in {:.2f}ms - {} rows, {} columns", step.ms(), *n, schema->names.size());
  log::info(io_target, "[get_file_metadata] JSON completed in {:.2f}ms", step.ms());
  record["column_names"] = schema->names;
  record["num_rows"] = *n;
  return record;
}

}  // namespace

// Copies the header and at most one record into a temporary file and has the engine describe that,
// so the cost does not grow with the file. `error` must not be null, as every failure path writes
// through it; on success it is left untouched.
Result<std::vector<std::string>> csv_header(const std::filesystem::path& file, HeaderError* error) {
  auto head = slice_csv_records(file, 0, 1);
  if (!head) {
    *error = {true, head.error()};
    return fail(head.error());
  }
  // The slice takes the first record with text as the header, so a file of blank lines ends here
  // just as an empty one does.
  if (head->header.empty()) {
    *error = {false, "empty CSV file: there is no header line"};
    return fail(error->reason);
  }
  if (auto text = check_csv_header_text(head->header); !text) {
    *error = {false, text.error()};
    return fail(error->reason);
  }
  auto sample = engine::TempFile::create(head->header + head->records, "header.csv");
  if (!sample) {
    *error = {true, sample.error()};
    return fail(sample.error());
  }
  auto session = engine::Session::reader();
  if (!session) {
    *error = {true, session.error()};
    return fail(session.error());
  }
  auto schema = describe(session->con, read_csv_expression(sample->path(), 1));
  if (!schema) {
    *error = {false, errors::adapt_engine_message(explain_csv_failure(schema.error(), sample->path()))};
    return fail(error->reason);
  }
  return schema->names;
}

Result<json> file_metadata(const std::filesystem::path& file, const Stopwatch& since_start) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0)
    return fail("Failed to get file metadata: " + os_error_text());
  // A negative time would turn into a huge value in the unsigned cast below.
  if (st.st_mtim.tv_sec < 0) return fail("Failed to convert modified time: the time is before the Unix epoch");
  // Milliseconds since the epoch: 1700000000 s and 250000000 ns give 1700000000250.
  std::uint64_t modified = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
                           static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1'000'000;
  auto ext = lowercase_extension(file);
  if (!ext) return fail(ext.error());
  json record = json::object();
  record["filesize"] = static_cast<std::uint64_t>(st.st_size);
  record["column_names"] = json::array();
  record["num_rows"] = 0;
  record["modified_at"] = modified;
  // Only regular files are read: a named pipe would hang the command, a device would never end.
  const char* open_failure = *ext == "csv"       ? "Failed to read CSV header: "
                             : *ext == "parquet" ? "Failed to open Parquet file: "
                             : *ext == "json" || *ext == "jsonl" ? "Failed to open JSON file: "
                                                                 : nullptr;
  // Null for other extensions, which skip this check and reach their own refusals below.
  if (open_failure)
    if (auto regular = require_regular_file(file); !regular) return fail(open_failure + regular.error());
  if (*ext == "csv") return csv_metadata(file, std::move(record));
  if (*ext == "parquet") return parquet_metadata(file, std::move(record));
  if (*ext == "json" || *ext == "jsonl") return json_metadata(file, *ext == "jsonl", std::move(record));
  if (*ext == "xls" || *ext == "xlsx") {
    log::warn(io_target, "[get_file_metadata] Failed: Excel not supported - elapsed: {:.2f}ms", since_start.ms());
    return fail(excel_refusal);
  }
  log::warn(io_target, "[get_file_metadata] Failed: Unsupported file type: {} - elapsed: {:.2f}ms", *ext, since_start.ms());
  return fail("Unsupported file type: " + *ext);
}

}  // namespace orvelle::commands::table::io
