#include "commands/table/io/split_save_join.hpp"

#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "lib/atomic_file.hpp"
#include "commands/table/errors/classify.hpp"
#include "commands/table/io/csv_scan.hpp"
#include "lib/input_file.hpp"
#include "commands/table/io/record_walk.hpp"
#include "engine/temp_file.hpp"
#include "lib/log/logger.hpp"
#include "lib/os_error.hpp"
#include "lib/utf8.hpp"

namespace orvelle::commands::table::io {
namespace {

using engine::quote_literal;

// The engine's CSV writer: comma, header first, quotes only where needed; plain text whatever the
// target's name ends with.
std::string copy_to_csv(const std::string& source, const std::filesystem::path& out) {
  return "COPY (" + source + ") TO " + quote_literal(out.string()) +
         " (FORMAT CSV, HEADER true, DELIMITER ',', COMPRESSION 'none', USE_TMP_FILE false)";
}

std::string chunk_name(const std::string& stem, std::uint64_t start, std::uint64_t end) {
  return fitted_file_name(stem, "_" + std::to_string(start) + "_" + std::to_string(end) + ".csv");
}

// ceiling(rows / parts) without the overflow of rows + parts - 1.
std::uint64_t per_part(std::uint64_t rows, std::uint64_t parts) { return rows / parts + (rows % parts != 0); }

struct SplitTexts {
  std::string count_failure;  // the file could not be walked
  std::string read_failure;   // a chunk could not be cut ("" for the chunk number to follow)
};

struct Chunk {
  std::uint64_t first = 0;  // rows [first, end)
  std::uint64_t end = 0;
  std::uint64_t from = 0;  // bytes [from, to)
  std::uint64_t to = 0;
};

// One chunk's file: the header line as it is, then its records' bytes as they are, copied in the kernel
// where it can.
Status write_chunk(const RecordWalk& walk, const Chunk& c, const std::filesystem::path& file,
                   const std::string& failure) {
  auto out = AtomicFile::create(file);
  if (!out) return fail("Failed to create output file: " + out.error());
  if (auto s = out->write(walk.header()); !s) return fail("Failed to write CSV: " + s.error());
  if (auto s = out->copy_from(walk.input().fd(), c.from, c.to - c.from); !s) return fail("Failed to write CSV: " + s.error());
  if (walk.input().changed()) return fail(failure + "the file changed while it was being split");
  if (auto s = out->commit(); !s) return fail("Failed to write CSV: " + s.error());
  return ok_status();
}

// Writes the chunks. The record count and the chunk boundaries come from the run's record index where a
// pass already left it (a boundary then walks at most one interval); otherwise one walk makes it. The
// chunks are then copied several at once: each copy is the kernel's work on one core. Answers the number
// of files written; after a failure, the first failing chunk's error.
Result<std::uint64_t> write_chunks(RecordWalk& walk, const std::string& stem, const std::filesystem::path& dir,
                                   std::uint64_t parts, const SplitTexts& texts, bool log_chunks) {
  Stopwatch count;
  auto counted = walk.records();
  if (!counted) return fail(texts.count_failure + counted.error());
  std::uint64_t rows = *counted;
  if (log_chunks)
    log::info(io_target, "[split_table] Row counting completed in {:.2f}ms - total: {} rows", count.ms(), rows);
  std::uint64_t per = per_part(rows, parts);
  auto header_end = walk.start_of(0);
  if (!header_end) return fail(texts.count_failure + header_end.error());
  auto failure_of = [&](std::size_t k) {
    return texts.read_failure.empty() ? "Failed to read CSV chunk " + std::to_string(k + 1) + ": " : texts.read_failure;
  };
  std::vector<Chunk> chunks;
  for (std::uint64_t k = 0, from = *header_end; k < parts && k * per < rows; ++k) {
    Chunk c{k * per, std::min(k * per + per, rows), from, 0};
    // The last chunk runs to the end of the file: blank lines and a last line without a line feed included.
    auto to = c.end == rows ? Result<std::uint64_t>(walk.input().size()) : walk.start_of(c.end);
    if (!to) return fail(failure_of(chunks.size()) + to.error());
    c.to = from = *to;
    chunks.push_back(c);
  }

  std::vector<std::string> errors(chunks.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto copy_chunks = [&] {
    for (std::size_t k; !failed && (k = next++) < chunks.size();) {
      Stopwatch chunk;
      const Chunk& c = chunks[k];
      if (auto s = write_chunk(walk, c, dir / chunk_name(stem, c.first, c.end), failure_of(k)); !s) {
        errors[k] = s.error();
        failed = true;
      } else if (log_chunks) {
        log::info(io_target, "[split_table] Chunk {} processed in {:.2f}ms - rows: {}-{}", k + 1, chunk.ms(), c.first, c.end);
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (unsigned i = 1; i < std::min<std::size_t>(WalkSpread::of_this_machine().parts, chunks.size()); ++i)
      helpers.emplace_back(copy_chunks);
    copy_chunks();
  }
  for (const auto& e : errors)
    if (!e.empty()) return fail(e);
  return chunks.size();
}

// Fields in a header record, quotes respected.
std::size_t field_count(std::string_view header) {
  std::size_t fields = 1;
  bool quoted = false;
  for (char c : header) {
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) ++fields;
  }
  return fields;
}

}  // namespace

Result<json> split_text(const SplitRequest& r, const Stopwatch& start) {
  Stopwatch parse;
  // The text is cut exactly as a file is: it is made one, privately, first.
  auto file = engine::TempFile::create(*r.csv_data, "data.csv");
  if (!file) return fail("Failed to parse CSV data: " + file.error());
  // A private index: the text's file is gone after this call, and the run's index is for the user's files.
  RecordIndex scratch;
  auto walk = RecordWalk::open(file->path(), RecordKind::csv, scratch);
  if (!walk) return fail("Failed to parse CSV data: " + walk.error());
  log::info(io_target, "[split_table] CSV parsing completed in {:.2f}ms", parse.ms());
  Stopwatch split;
  auto files = write_chunks(*walk, "data", r.output_dir, r.num_splits,
                            {"Failed to parse CSV data: ", "Failed to parse CSV data: "}, false);
  if (!files) return fail(files.error());
  log::info(io_target, "[split_table] Split and write completed in {:.2f}ms - {} files created", split.ms(), *files);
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
  std::string stem = input.stem().string();
  if (stem.empty() || !is_valid_utf8(stem)) return fail("Invalid filename");
  auto walk = RecordWalk::open(input, RecordKind::csv);
  if (!walk) return fail("Failed to count CSV rows: " + walk.error());
  Stopwatch all;
  auto files = write_chunks(*walk, stem, r.output_dir, r.num_splits, {"Failed to count CSV rows: ", ""}, true);
  if (!files) return fail(files.error());
  log::info(io_target, "[split_table] All chunks processed in {:.2f}ms - {} files created", all.ms(), *files);
  log::info(io_target, "[split_table] Blocking task completed in {:.2f}ms", start.ms());
  return json(nullptr);
}

namespace {

// A CSV export is the file's own bytes: nothing re-rendered, nothing re-typed.
Status save_csv(const std::filesystem::path& input, const std::filesystem::path& output, const Stopwatch& read) {
  // The count walks on one core: the kernel's copy has the other.
  auto walk = RecordWalk::open(input, RecordKind::csv, RecordIndex::run(), WalkSpread{});
  if (!walk) return fail("Failed to read CSV: " + walk.error());
  const InputFile& in = walk->input();
  if (in.size() == 0) return fail("Failed to parse CSV: empty CSV file: there is no header line");
  // The row count for the log comes from the run's record index, or is taken while the kernel copies.
  auto counting = std::async(std::launch::async, [&walk] { return walk->records(); });
  Stopwatch write;
  auto out = AtomicFile::create(output);
  if (!out) {
    (void)counting.get();
    return fail("Failed to create output file: " + out.error());
  }
  auto copied = out->copy_from(in.fd(), 0, in.size());
  auto rows = counting.get();
  log::info(io_target, "[save_table] File read in {:.2f}ms - {} rows, {} cols", read.ms(), rows ? *rows : 0,
            field_count(walk->header()));
  if (!copied) return fail("Failed to write CSV: " + copied.error());
  if (in.changed()) return fail("Failed to read CSV: the file changed while it was being read");
  if (auto s = out->commit(); !s) return fail("Failed to write CSV: " + s.error());
  log::info(io_target, "[save_table] File written in {:.2f}ms", write.ms());
  return ok_status();
}

Status save_parquet(const std::filesystem::path& input, const std::filesystem::path& output, const Stopwatch& read) {
  if (auto in = InputFile::open(input); !in) return fail("Failed to open Parquet file: " + in.error());
  auto alias = engine::TempFile::link(input, "input.parquet");
  if (!alias) return fail("Failed to open Parquet file: " + alias.error());
  auto session = engine::Session::open();
  if (!session) return fail("Failed to read Parquet: " + session.error());
  std::string source = read_parquet_expression(alias->path());
  auto rows = session->con.query("SELECT count(*) FROM " + source);
  if (!rows) return fail("Failed to read Parquet: " + rows.error());
  auto schema = describe(session->con, source);
  if (!schema) return fail("Failed to read Parquet: " + schema.error());
  log::info(io_target, "[save_table] File read in {:.2f}ms - {} rows, {} cols", read.ms(), rows->first_count(),
            schema->names.size());
  Stopwatch write;
  auto out = AtomicFile::create(output);
  if (!out) return fail("Failed to create output file: " + out.error());
  if (auto s = session->con.exec(copy_to_csv("SELECT * FROM " + source, out->temp_path())); !s)
    return fail("Failed to write CSV: " + s.error());
  if (auto s = out->commit(); !s) return fail("Failed to write CSV: " + s.error());
  log::info(io_target, "[save_table] File written in {:.2f}ms", write.ms());
  return ok_status();
}

}  // namespace

Result<json> save_table(const std::filesystem::path& input, const std::filesystem::path& output) {
  Stopwatch start;
  auto ext = lowercase_extension(input);
  if (!ext) return fail("Invalid input file extension");
  if (*ext == "xls" || *ext == "xlsx") return fail("Excel file export is not yet supported. Please convert to CSV first.");
  if (*ext != "csv" && *ext != "parquet") return fail("Unsupported input file type: " + *ext);
  Stopwatch read;
  auto saved = *ext == "csv" ? save_csv(input, output, read) : save_parquet(input, output, read);
  if (!saved) return fail(saved.error());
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
  struct Part {
    InputFile file;
    std::string header;
    std::uint64_t records_from;
  };
  std::vector<Part> parts;
  std::vector<Schema> schemas;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    Stopwatch read;
    const auto& path = inputs[i];
    auto in = InputFile::open(path);
    if (!in) return fail("Failed to read CSV " + path + ": " + in.error());
    auto alias = engine::TempFile::link(path, "input.csv");
    if (!alias) return fail("Failed to read CSV " + path + ": " + alias.error());
    RecordCursor cursor(in->fd(), 0);
    auto header = cursor.header();
    if (!header) return fail("Failed to read CSV " + path + ": " + header.error());
    // The engine reads every record once, so a file it cannot parse is refused as before; the bytes
    // written are the file's own.
    std::string source = read_csv_expression(alias->path(), 100, CsvLines::long_lines, cursor.blank_lines_before_header());
    auto rows = session->con.query("SELECT count(*) FROM " + source);
    if (!rows) return fail("Failed to parse CSV " + path + ": " + errors::adapt_engine_message(explain_csv_failure(rows.error(), alias->path())));
    auto schema = describe(session->con, source);
    if (!schema) return fail("Failed to parse CSV " + path + ": " + schema.error());
    std::uint64_t n = rows->first_count();
    total += n;
    log::info(io_target, "[join_files] File {} read in {:.2f}ms - {} rows, {} cols", i + 1, read.ms(), n,
              schema->names.size());
    parts.push_back({std::move(*in), std::move(*header), cursor.offset()});
    schemas.push_back(std::move(*schema));
  }
  log::info(io_target, "[join_files] All files read in {:.2f}ms", start.ms());
  Stopwatch check;
  for (std::size_t i = 1; i < schemas.size(); ++i) {
    if (schemas[i].names != schemas[0].names || schemas[i].types != schemas[0].types)
      return fail("File " + inputs[i] + " has a different schema than the first file. All files must have the same columns.");
  }
  log::info(io_target, "[join_files] Schema validation completed in {:.2f}ms", check.ms());
  // Nothing is stacked in memory: the records are copied file by file below.
  Stopwatch stack;
  log::info(io_target, "[join_files] Concatenation completed in {:.2f}ms - total {} rows", stack.ms(), total);
  Stopwatch write;
  auto out = AtomicFile::create(output);
  if (!out) return fail("Failed to create output file: " + out.error());
  // The first file's header once, then every file's records as they are; a file whose last line has no
  // line feed gets the header's line end, so its last record and the next file's first stay apart.
  const std::string& header = parts.front().header;
  std::string line_end = header.ends_with("\r\n") ? "\r\n" : "\n";
  if (auto s = out->write(header); !s) return fail("Failed to write output CSV: " + s.error());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto& part = parts[i];
    std::uint64_t length = part.file.size() - std::min(part.records_from, part.file.size());
    if (auto s = out->copy_from(part.file.fd(), part.records_from, length); !s)
      return fail("Failed to write output CSV: " + s.error());
    char last = '\n';
    if (length > 0 && ::pread(part.file.fd(), &last, 1, static_cast<off_t>(part.file.size() - 1)) != 1)
      return fail("Failed to read CSV " + inputs[i] + ": " + os_error_text());
    if (last != '\n' && i + 1 < parts.size())
      if (auto s = out->write(line_end); !s) return fail("Failed to write output CSV: " + s.error());
    if (part.file.changed()) return fail("Failed to read CSV " + inputs[i] + ": the file changed while it was being read");
  }
  if (auto s = out->commit(); !s) return fail("Failed to write output CSV: " + s.error());
  log::info(io_target, "[join_files] File written in {:.2f}ms", write.ms());
  log::info(io_target, "[join_files] Blocking task completed in {:.2f}ms", start.ms());
  return json(nullptr);
}

}  // namespace orvelle::commands::table::io
