#include "commands/table/io/table_page.hpp"

#include "lib/os_error.hpp"
#include <cerrno>
#include <cstring>
#include <future>

#include "commands/table/errors/classify.hpp"
#include "commands/table/io/csv_scan.hpp"
#include "commands/table/io/file_metadata.hpp"
#include "lib/input_file.hpp"
#include "commands/table/io/number_text.hpp"
#include "commands/table/io/json_scan.hpp"
#include "commands/table/io/record_walk.hpp"
#include "engine/cancel.hpp"
#include "engine/duckdb.hpp"
#include "engine/temp_file.hpp"
#include "lib/log/logger.hpp"

namespace orvelle::commands::table::io {
namespace {

// Opens the engine's reader on another thread, under this command's cancel token, so cancelling the
// command interrupts the queries of that connection too.
std::future<Result<engine::Session>> start_reader() {
  return std::async(std::launch::async, [token = engine::current_cancel_token()] {
    engine::CancelScope scope(token);
    return engine::Session::reader();
  });
}

struct Slice {
  std::uint64_t offset;
  std::uint64_t count;
};

Slice slice_of(const PageRequest& r, std::uint64_t total) {
  std::uint64_t offset = r.page * r.page_size;
  if (r.page_size != 0 && offset / r.page_size != r.page) offset = UINT64_MAX;  // overflow: past any end
  return {offset, offset < total ? std::min(r.page_size, total - offset) : 0};
}

struct Page {
  std::vector<std::string> names;
  json data;
  std::uint64_t total;
};

json empty_data(const std::vector<std::string>& names) {
  json data = json::object();
  for (const auto& n : names) data[n] = json::array();
  return data;
}

void log_step1(const Stopwatch& step, std::uint64_t total, std::size_t cols) {
  log::info(io_target, "[get_table_data] Step 1 (metadata) completed in {:.2f}ms - total_rows: {}, cols: {}", step.ms(),
            total, cols);
}

bool has_float_cell(const json& data) {
  for (const auto& [name, cells] : data.items())
    for (const auto& cell : cells)
      if (cell.is_number_float()) return true;
  return false;
}

// Float cells whose JSON number would show other digits than the file holds (more digits than a double
// keeps) take the file's text instead; the text comes from reading the same page with every column as text.
void keep_written_numbers(engine::Connection& con, const std::filesystem::path& page_file,
                          const std::vector<std::string>& names, json& data) {
  if (!has_float_cell(data)) return;
  std::string as_text = read_csv_expression(page_file, 100);
  as_text.insert(as_text.size() - 1, ", all_varchar = true");
  std::vector<std::string> text_names = names;
  auto texts = page_data(con, "SELECT " + select_list(names) + " FROM " + as_text, text_names);
  if (!texts) return;  // the typed page stands; only its longest numbers go unmended
  for (auto& [name, cells] : data.items()) {
    if (!texts->contains(name)) continue;
    const auto& written = (*texts)[name];
    for (std::size_t i = 0; i < cells.size() && i < written.size(); ++i)
      if (cells[i].is_number_float() && written[i].is_string() &&
          !shows_as_written(cells[i].get<double>(), written[i].get_ref<const std::string&>()))
        cells[i] = written[i];
  }
}

Result<Page> csv_page(const PageRequest& r) {
  Stopwatch step;
  // A file that is gone (or cannot be read) says so with the system's reason, before any CSV hint.
  if (auto in = InputFile::open(r.file); !in) return fail("Failed to open CSV file: " + in.error());
  std::vector<std::string> names;
  if (r.column_names) {
    log::info(io_target, "[get_table_data] Using provided column_names: {} columns", r.column_names->size());
    names = *r.column_names;
  }
  // One walk of the file serves the count and the page: it uses and extends the run's record index.
  auto walk = RecordWalk::open(r.file, RecordKind::csv);
  std::uint64_t total;
  if (r.total_rows) {
    log::info(io_target, "[get_table_data] Using provided total_rows: {}", *r.total_rows);
    total = *r.total_rows;
  } else {
    if (!walk) return fail("Failed to count CSV rows: " + walk.error());
    auto totals = walk->totals();
    if (!totals) return fail("Failed to count CSV rows: " + totals.error());
    total = totals->lines > 0 ? totals->lines - 1 : 0;
  }
  auto [offset, count] = slice_of(r, total);
  // Without a page to read, the names come from the header alone; otherwise from the page read, which
  // parses the same header.
  if (!r.column_names && count == 0) {
    HeaderError herr{};
    auto header = csv_header(r.file, &herr);
    if (!header) return fail((herr.opening ? "Failed to read CSV metadata: " : "Failed to parse CSV metadata: ") + herr.reason);
    names = *header;
  }
  log_step1(step, total, names.size());

  Stopwatch read;
  Page page{names, empty_data(names), total};
  if (count > 0) {
    auto describe_error = [&](const std::string& e) {
      return fail(errors::describe_csv_file_error(errors::adapt_csv_file_message(e), r.file.string()));
    };
    // Skip to the page at line-scanning speed (quotes respected), then let the engine parse only the
    // header and the page's own records; types are inferred from those rows. The engine starts up on
    // another thread meanwhile: a deep walk and the start-up each take a while, and need each other not.
    auto starting = start_reader();
    if (!walk) return describe_error(walk.error());
    auto records = walk->slice(offset, count);
    if (!records) return describe_error(records.error());
    if (records->header.empty()) return fail("Failed to parse CSV metadata: empty CSV file: there is no header line");
    auto file = engine::TempFile::create(records->header + records->records, "page.csv");
    if (!file) return describe_error(file.error());
    if (r.column_names && !r.column_names->empty())
      log::info(io_target, "[get_table_data] Using column selection: {} columns", r.column_names->size());
    auto session = starting.get();
    if (!session) return describe_error(session.error());
    auto data = page_data(session->con, "SELECT " + select_list(names) + " FROM " + read_csv_expression(file->path(), 100),
                          page.names);
    // The page file's line 1 is the header; its records are the file's records from `offset` on.
    if (!data) return describe_error(explain_csv_failure(data.error(), file->path(), offset + 1));
    keep_written_numbers(session->con, file->path(), names, *data);
    page.data = std::move(*data);
    count = records->taken;
  }
  log::info(io_target, "[get_table_data] Step 2 (page read) completed in {:.2f}ms - loaded {} rows", read.ms(), count);
  return page;
}

Result<Page> parquet_page(const PageRequest& r) {
  Stopwatch step;
  if (auto readable = check_readable(r.file); !readable) return fail("Failed to open Parquet file: " + readable.error());
  auto alias = engine::TempFile::link(r.file, "input.parquet");
  if (!alias) return fail("Failed to open Parquet file: " + alias.error());
  std::string expr = read_parquet_expression(alias->path());
  auto session = engine::Session::reader();
  if (!session) return fail("Failed to read Parquet metadata: " + session.error());
  auto* con = &session->con;
  // An empty selection reads every column, as no selection does.
  const bool chosen = r.column_names && !r.column_names->empty();
  std::vector<std::string> names;
  if (chosen) {
    log::info(io_target, "[get_table_data] Using provided column_names: {} columns", r.column_names->size());
    names = *r.column_names;
  } else {
    auto schema = describe(*con, expr);
    if (!schema) return fail("Failed to read Parquet metadata: " + schema.error());
    names = schema->names;
  }
  std::uint64_t total;
  if (r.total_rows) {
    log::info(io_target, "[get_table_data] Using provided total_rows: {}", *r.total_rows);
    total = *r.total_rows;
  } else {
    auto rows = con->query("SELECT count(*) FROM " + expr);  // from the file's metadata
    if (!rows) return fail("Failed to read Parquet: " + rows.error());
    total = rows->first_count();
  }
  log_step1(step, total, names.size());
  Stopwatch read;
  auto [offset, count] = slice_of(r, total);
  Page page{names, empty_data(names), total};
  if (count > 0) {
    // Filtering on the file's own row numbers lets the reader skip whole row groups before the page.
    std::string numbered = "read_parquet(" + engine::quote_literal(alias->path().string()) + ", file_row_number = true)";
    auto data = page_data(*con,
                          "SELECT " + (chosen ? select_list(*r.column_names) : "* EXCLUDE (file_row_number)") + " FROM " + numbered +
                              " WHERE file_row_number >= " + std::to_string(offset) + " AND file_row_number < " +
                              std::to_string(offset + count) + " ORDER BY file_row_number",
                          page.names);
    // A file with a column of that name of its own cannot be read with the row numbers: it is read in
    // order and cut (every row group before the page is read).
    if (!data && data.error().find("column named file_row_number") != std::string::npos)
      data = page_data(*con,
                       "SELECT " + (chosen ? select_list(*r.column_names) : std::string("*")) + " FROM " + expr + " LIMIT " +
                           std::to_string(count) + " OFFSET " + std::to_string(offset),
                       page.names);
    if (!data) return fail("Failed to read Parquet page: " + data.error());
    page.data = std::move(*data);
  }
  log::info(io_target, "[get_table_data] Step 2 (page read) completed in {:.2f}ms - loaded {} rows", read.ms(), count);
  return page;
}

Result<Page> json_page(const PageRequest& r, bool lines) {
  Stopwatch step;
  if (auto readable = check_readable(r.file); !readable) return fail("Failed to open JSON file: " + readable.error());
  std::string failure = lines ? "Failed to read JSONL file: " : "Failed to read JSON file: ";
  // The engine starts up on another thread while the file is walked.
  auto starting = start_reader();
  std::vector<std::string> names = r.column_names.value_or(std::vector<std::string>{});
  if (r.column_names)
    log::info(io_target, "[get_table_data] Using provided column_names: {} columns", r.column_names->size());
  Page page{names, json::object(), 0};

  // Objects are found by scanning (lines, or the array's top-level elements); the schema comes from the
  // first 100 objects and every page is read with it.
  // Lines are walked through the run's record index: the count's pass leaves the marks the page seeks to.
  std::optional<RecordWalk> walk;
  RecordSlice array_page;
  if (lines) {
    auto opened = RecordWalk::open(r.file, RecordKind::lines);
    if (!opened) return fail(failure + opened.error());
    walk.emplace(std::move(*opened));
    auto totals = walk->totals();
    if (!totals) return fail(failure + totals.error());
    page.total = totals->records;
  } else {
    // One pass counts the array's elements and cuts the page out on the way.
    auto wanted = slice_of(r, UINT64_MAX);
    auto counted = count_and_slice_json_array(r.file, wanted.offset, wanted.count);
    if (!counted) return fail(failure + counted.error());
    page.total = counted->total;
    array_page = std::move(counted->slice);
  }
  auto session = starting.get();
  if (!session) return fail(failure + session.error());
  auto schema = json_schema(session->con, r.file, lines);
  if (!schema) return fail(failure + schema.error());
  if (!r.column_names) page.names = schema->names;
  log::info(io_target, "[get_table_data] Step 1 (JSON read) completed in {:.2f}ms - total_rows: {}, cols: {}",
            step.ms(), page.total, page.names.size());
  Stopwatch slice;
  auto [offset, count] = slice_of(r, page.total);
  page.data = empty_data(page.names);
  if (count > 0) {
    auto records = lines ? walk->slice(offset, count) : Result<RecordSlice>(std::move(array_page));
    if (!records) return fail(failure + records.error());
    auto file = engine::TempFile::create(records->records, "page.jsonl");
    if (!file) return fail(failure + file.error());
    auto data = page_data(session->con,
                          "SELECT " + select_list(names) + " FROM " +
                              read_json_expression(file->path(), true, 100, columns_argument(*schema)),
                          page.names);
    if (!data) return fail(failure + data.error());
    page.data = std::move(*data);
    count = records->taken;
  }
  log::info(io_target, "[get_table_data] Step 2 (page slice) completed in {:.2f}ms - loaded {} rows", slice.ms(), count);
  return page;
}

}  // namespace

Result<json> table_page(const PageRequest& r) {
  Stopwatch start;
  auto ext = lowercase_extension(r.file);
  if (!ext) return fail(ext.error());
  Result<Page> page = fail("");
  if (*ext == "csv") {
    page = csv_page(r);
  } else if (*ext == "parquet") {
    page = parquet_page(r);
  } else if (*ext == "json" || *ext == "jsonl") {
    page = json_page(r, *ext == "jsonl");
  } else if (*ext == "xls" || *ext == "xlsx") {
    return fail(excel_refusal);
  } else {
    return fail("Unsupported file type: " + *ext);
  }
  if (!page) return fail(page.error());
  std::size_t rows = 0;
  for (auto& [k, v] : page->data.items()) rows = std::max(rows, v.size());
  log::info(io_target, "[get_table_data] page_df prep completed in {:.2f}ms - loaded {} rows", start.ms(), rows);
  log::info(io_target, "[get_table_data] data prep completed in {:.2f}ms - converted {} columns to JSON", start.ms(),
            page->data.size());
  log::info(io_target, "[get_table_data] Completed in {:.2f}ms - returned {} rows from page {} (total_rows: {})",
            start.ms(), rows, r.page, page->total);
  json record = json::object();
  record["columns"] = page->names;
  record["data"] = std::move(page->data);
  record["total_rows"] = page->total;
  record["page"] = r.page;
  record["page_size"] = r.page_size;
  return record;
}

}  // namespace orvelle::commands::table::io
