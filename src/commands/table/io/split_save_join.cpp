#include "commands/table/io/split_save_join.hpp"

#include "lib/os_error.hpp"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <memory>

#include "commands/table/errors/classify.hpp"
#include "commands/table/io/csv_scan.hpp"
#include "engine/temp_file.hpp"
#include "lib/log/logger.hpp"
#include "lib/utf8.hpp"

namespace orvelle::commands::table::io {
namespace {

using engine::quote_literal;

// Creates (or empties) the output file first, so an unwritable place fails with the OS's reason.
Status create_output(const std::filesystem::path& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return fail(os_error_text());
  std::fclose(f);
  return ok_status();
}

// The engine's CSV writer: comma, header first, quotes only where needed.
std::string copy_to_csv(const std::string& source, const std::filesystem::path& out) {
  return "COPY (" + source + ") TO " + quote_literal(out.string()) + " (FORMAT CSV, HEADER true, DELIMITER ',')";
}

std::string chunk_name(const std::string& stem, std::uint64_t start, std::uint64_t end) {
  return stem + "_" + std::to_string(start) + "_" + std::to_string(end) + ".csv";
}

}  // namespace

Result<json> split_text(const SplitRequest& r, const Stopwatch& start) {
  Stopwatch parse;
  auto session = engine::Session::open();
  if (!session) return fail("Failed to parse CSV data: " + session.error());
  auto file = engine::TempFile::create(*r.csv_data, "data.csv");
  if (!file) return fail("Failed to parse CSV data: " + file.error());
  if (auto s = session->con.exec("CREATE TABLE data AS SELECT * FROM " + read_csv_expression(file->path(), 100)); !s)
    return fail("Failed to parse CSV data: " + errors::adapt_engine_message(explain_csv_failure(s.error(), file->path())));
  auto counted = session->con.query("SELECT count(*) FROM data");
  if (!counted) return fail("Failed to parse CSV data: " + counted.error());
  std::uint64_t rows = counted->first_count();
  log::info(io_target, "[split_table] CSV parsing completed in {:.2f}ms", parse.ms());
  Stopwatch split;
  std::uint64_t per = (rows + r.num_splits - 1) / r.num_splits;
  std::uint64_t files = 0;
  for (std::uint64_t k = 0; k < r.num_splits; ++k) {
    std::uint64_t first = k * per;
    if (first >= rows) break;
    std::uint64_t end = std::min(first + per, rows);
    auto out = r.output_dir / chunk_name("data", first, end);
    if (auto s = create_output(out); !s) return fail("Failed to create output file: " + s.error());
    auto s = session->con.exec(copy_to_csv("SELECT * FROM data LIMIT " + std::to_string(end - first) + " OFFSET " +
                                               std::to_string(first),
                                           out));
    if (!s) return fail("Failed to write CSV: " + s.error());
    ++files;
  }
  log::info(io_target, "[split_table] Split and write completed in {:.2f}ms - {} files created", split.ms(), files);
  (void)start;
  return json(nullptr);
}

Result<json> split_file(const SplitRequest& r, const Stopwatch& start) {
  const std::filesystem::path input(*r.input_path);
  auto ext = lowercase_extension(input);
  if (!ext) return fail(ext.error());
  if (*ext == "xls" || *ext == "xlsx") {
    log::warn(io_target, "[split_table] Failed: Excel not supported - elapsed: {:.2f}ms", start.ms());
    return fail("Excel file splitting is not yet supported. Please convert to CSV first.");
  }
  if (*ext != "csv") {
    log::warn(io_target, "[split_table] Failed: Unsupported file type: {} - elapsed: {:.2f}ms", *ext, start.ms());
    return fail("Unsupported file type: " + *ext);
  }
  Stopwatch count;
  auto lines = count_lines(input);
  if (!lines) return fail("Failed to count CSV rows: " + lines.error());
  std::uint64_t rows = *lines > 0 ? *lines - 1 : 0;
  log::info(io_target, "[split_table] Row counting completed in {:.2f}ms - total: {} rows", count.ms(), rows);
  std::string stem = input.stem().string();
  if (stem.empty() || !is_valid_utf8(stem)) return fail("Invalid filename");
  std::uint64_t per = (rows + r.num_splits - 1) / r.num_splits;

  // One pass over the file: each chunk's records are taken where the previous chunk stopped and streamed
  // to a private file; the engine then reads them (types from their first 100 rows) and writes the chunk
  // while the next chunk is being cut. At most two chunks are in the engine at once.
  Stopwatch all;
  RecordCursor cursor(input);
  std::uint64_t files = 0;
  std::string header;
  struct Pending {
    std::uint64_t number;
    std::future<Status> done;
  };
  std::deque<Pending> pending;
  auto finish_one = [&]() -> Status {
    auto p = std::move(pending.front());
    pending.pop_front();
    if (auto s = p.done.get(); !s) return s;
    ++files;
    return ok_status();
  };
  for (std::uint64_t k = 0; k < r.num_splits; ++k) {
    std::uint64_t first = k * per;
    if (first >= rows) break;
    std::uint64_t end = std::min(first + per, rows);
    std::string number = std::to_string(k + 1);
    if (!cursor.ok()) return fail("Failed to read CSV chunk " + number + ": " + cursor.error());
    if (k == 0) {
      auto h = cursor.header();
      if (!h) return fail("Failed to read CSV chunk " + number + ": " + h.error());
      header = std::move(*h);
    }
    auto file = engine::TempFile::create(header, "chunk.csv");
    if (!file) return fail("Failed to read CSV chunk " + number + ": " + file.error());
    {
      std::ofstream out(file->path(), std::ios::binary | std::ios::app);
      auto taken = cursor.copy_records(end - first, out);
      if (!taken || !out) return fail("Failed to read CSV chunk " + number + ": " + (taken ? "write failed" : taken.error()));
    }
    auto target = r.output_dir / chunk_name(stem, first, end);
    if (auto s = create_output(target); !s) return fail("Failed to create output file: " + s.error());
    if (pending.size() == 2)
      if (auto s = finish_one(); !s) return fail(s.error());
    auto work = [file = std::make_shared<engine::TempFile>(std::move(*file)), target, number, first, end]() -> Status {
      Stopwatch chunk;
      auto session = engine::Session::open();
      if (!session) return fail("Failed to read CSV chunk " + number + ": " + session.error());
      (void)session->con.exec("SET threads = 1");  // two chunks share the machine
      if (auto s = session->con.exec("CREATE VIEW chunk AS SELECT * FROM " + read_csv_expression(file->path(), 100)); !s)
        return fail("Failed to parse CSV chunk " + number + ": " +
                    errors::adapt_engine_message(explain_csv_failure(s.error(), file->path(), first + 1)));
      // Read and written in one streaming statement; a record the reader refuses is a parse failure.
      if (auto s = session->con.exec(copy_to_csv("SELECT * FROM chunk", target)); !s) {
        if (s.error().find("CSV Error") != std::string::npos)
          return fail("Failed to parse CSV chunk " + number + ": " + errors::adapt_engine_message(s.error()));
        return fail("Failed to write CSV: " + s.error());
      }
      log::info(io_target, "[split_table] Chunk {} processed in {:.2f}ms - rows: {}-{}", number, chunk.ms(), first, end);
      return ok_status();
    };
    pending.push_back({k + 1, std::async(std::launch::async, std::move(work))});
  }
  while (!pending.empty())
    if (auto s = finish_one(); !s) return fail(s.error());
  log::info(io_target, "[split_table] All chunks processed in {:.2f}ms - {} files created", all.ms(), files);
  log::info(io_target, "[split_table] Blocking task completed in {:.2f}ms", start.ms());
  return json(nullptr);
}

Result<json> save_table(const std::filesystem::path& input, const std::filesystem::path& output) {
  Stopwatch start;
  auto ext = lowercase_extension(input);
  if (!ext) return fail("Invalid input file extension");
  if (*ext == "xls" || *ext == "xlsx") return fail("Excel file export is not yet supported. Please convert to CSV first.");
  if (*ext != "csv" && *ext != "parquet") return fail("Unsupported input file type: " + *ext);
  bool csv = *ext == "csv";
  Stopwatch read;
  if (auto readable = check_readable(input); !readable)
    return fail((csv ? "Failed to read CSV: " : "Failed to open Parquet file: ") + readable.error());
  auto alias = engine::TempFile::link(input, csv ? "input.csv" : "input.parquet");
  if (!alias) return fail((csv ? "Failed to read CSV: " : "Failed to open Parquet file: ") + alias.error());
  auto session = engine::Session::open();
  if (!session) return fail((csv ? "Failed to read CSV: " : "Failed to read Parquet: ") + session.error());
  std::string source = csv ? read_csv_expression(alias->path(), 100) : read_parquet_expression(alias->path());
  if (auto s = session->con.exec("CREATE TABLE data AS SELECT * FROM " + source); !s) {
    if (csv)
      return fail("Failed to parse CSV: " + errors::adapt_engine_message(explain_csv_failure(s.error(), alias->path())));
    return fail("Failed to read Parquet: " + s.error());
  }
  auto rows = session->con.query("SELECT count(*) FROM data");
  auto schema = describe(session->con, "data");
  log::info(io_target, "[save_table] File read in {:.2f}ms - {} rows, {} cols", read.ms(), rows ? rows->first_count() : 0,
            schema ? schema->names.size() : 0);
  Stopwatch write;
  if (auto s = create_output(output); !s) return fail("Failed to create output file: " + s.error());
  if (auto s = session->con.exec(copy_to_csv("SELECT * FROM data", output)); !s) return fail("Failed to write CSV: " + s.error());
  log::info(io_target, "[save_table] File written in {:.2f}ms", write.ms());
  log::info(io_target, "[save_table] Blocking task completed in {:.2f}ms", start.ms());
  return json(nullptr);
}

Result<json> join_files(const std::vector<std::string>& inputs, const std::filesystem::path& output) {
  Stopwatch start;
  for (const auto& path : inputs) {
    auto ext = lowercase_extension(path);
    if (!ext) return fail("Invalid file extension for: " + path);
    if (*ext == "xls" || *ext == "xlsx")
      return fail("Excel file joining is not yet supported: " + path + ". Please convert to CSV first.");
    if (*ext != "csv") return fail("Unsupported file type for: " + path);
  }
  auto session = engine::Session::open();
  if (!session) return fail("Failed to read CSV " + inputs.front() + ": " + session.error());
  std::vector<Schema> schemas;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    Stopwatch read;
    const auto& path = inputs[i];
    if (auto readable = check_readable(path); !readable) return fail("Failed to read CSV " + path + ": " + readable.error());
    auto alias = engine::TempFile::link(path, "input.csv");
    if (!alias) return fail("Failed to read CSV " + path + ": " + alias.error());
    std::string table = "part" + std::to_string(i);
    if (auto s = session->con.exec("CREATE TABLE " + table + " AS SELECT * FROM " + read_csv_expression(alias->path(), 100)); !s)
      return fail("Failed to parse CSV " + path + ": " + errors::adapt_engine_message(explain_csv_failure(s.error(), alias->path())));
    auto schema = describe(session->con, table);
    if (!schema) return fail("Failed to parse CSV " + path + ": " + schema.error());
    auto rows = session->con.query("SELECT count(*) FROM " + table);
    log::info(io_target, "[join_files] File {} read in {:.2f}ms - {} rows, {} cols", i + 1, read.ms(),
              rows ? rows->first_count() : 0, schema->names.size());
    schemas.push_back(std::move(*schema));
  }
  log::info(io_target, "[join_files] All files read in {:.2f}ms", start.ms());
  Stopwatch check;
  for (std::size_t i = 1; i < schemas.size(); ++i) {
    if (schemas[i].names != schemas[0].names || schemas[i].types != schemas[0].types)
      return fail("File " + inputs[i] + " has a different schema than the first file. All files must have the same columns.");
  }
  log::info(io_target, "[join_files] Schema validation completed in {:.2f}ms", check.ms());
  Stopwatch stack;
  for (std::size_t i = 1; i < inputs.size(); ++i)
    if (!session->con.exec("INSERT INTO part0 SELECT * FROM part" + std::to_string(i)))
      return fail("Failed to concatenate dataframes");
  auto total = session->con.query("SELECT count(*) FROM part0");
  log::info(io_target, "[join_files] Concatenation completed in {:.2f}ms - total {} rows", stack.ms(),
            total ? total->first_count() : 0);
  Stopwatch write;
  if (auto s = create_output(output); !s) return fail("Failed to create output file: " + s.error());
  if (auto s = session->con.exec(copy_to_csv("SELECT * FROM part0", output)); !s)
    return fail("Failed to write output CSV: " + s.error());
  log::info(io_target, "[join_files] File written in {:.2f}ms", write.ms());
  log::info(io_target, "[join_files] Blocking task completed in {:.2f}ms", start.ms());
  return json(nullptr);
}

}  // namespace orvelle::commands::table::io
