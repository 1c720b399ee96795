#include "commands/table/io/table_page.hpp"

#include <cerrno>
#include <cstring>

#include "commands/table/errors/classify.hpp"
#include "commands/table/io/csv_scan.hpp"
#include "commands/table/io/file_metadata.hpp"
#include "engine/temp_file.hpp"
#include "log/logger.hpp"

namespace orvelle::commands::table::io {
namespace {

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

Result<engine::Connection> connect(std::optional<engine::Database>& db) {
  auto opened = engine::Database::open();
  if (!opened) return fail(opened.error());
  db.emplace(std::move(*opened));
  return engine::Connection::open(*db);
}

void log_step1(const Stopwatch& step, std::uint64_t total, std::size_t cols) {
  log::info(io_target, "[get_table_data] Step 1 (metadata) completed in {:.2f}ms - total_rows: {}, cols: {}", step.ms(),
            total, cols);
}

Result<Page> csv_page(const PageRequest& r) {
  Stopwatch step;
  std::vector<std::string> names;
  if (r.column_names) {
    log::info(io_target, "[get_table_data] Using provided column_names: {} columns", r.column_names->size());
    names = *r.column_names;
  } else {
    HeaderError herr{};
    auto header = csv_header(r.file, &herr);
    if (!header) return fail((herr.opening ? "Failed to read CSV metadata: " : "Failed to parse CSV metadata: ") + herr.reason);
    names = *header;
  }
  std::uint64_t total;
  if (r.total_rows) {
    log::info(io_target, "[get_table_data] Using provided total_rows: {}", *r.total_rows);
    total = *r.total_rows;
  } else {
    auto lines = count_lines(r.file);
    if (!lines) return fail("Failed to count CSV rows: " + lines.error());
    total = *lines > 0 ? *lines - 1 : 0;
  }
  log_step1(step, total, names.size());

  Stopwatch read;
  auto [offset, count] = slice_of(r, total);
  Page page{names, empty_data(names), total};
  if (count > 0) {
    auto describe_error = [&](const std::string& e) {
      return fail(errors::describe_csv_file_error(errors::adapt_csv_file_message(e), r.file.string()));
    };
    // Skip to the page at line-scanning speed (quotes respected), then let the engine parse only the
    // header and the page's own records; types are inferred from those rows.
    auto records = slice_csv_records(r.file, offset, count);
    if (!records) return describe_error(records.error());
    auto file = engine::TempFile::create(records->header + records->records, "page.csv");
    if (!file) return describe_error(file.error());
    if (r.column_names && !r.column_names->empty())
      log::info(io_target, "[get_table_data] Using column selection: {} columns", r.column_names->size());
    std::optional<engine::Database> db;
    auto con = connect(db);
    if (!con) return describe_error(con.error());
    auto data = page_data(*con, "SELECT " + select_list(r.column_names.value_or(std::vector<std::string>{})) +
                                    " FROM " + read_csv_expression(file->path(), 100),
                          names);
    // The page file's line 1 is the header; its records are the file's records from `offset` on.
    if (!data) return describe_error(explain_csv_failure(data.error(), file->path(), offset + 1));
    page.data = std::move(*data);
    count = records->taken;
  }
  log::info(io_target, "[get_table_data] Step 2 (page read) completed in {:.2f}ms - loaded {} rows", read.ms(), count);
  return page;
}

Result<Page> parquet_page(const PageRequest& r) {
  Stopwatch step;
  FILE* f = std::fopen(r.file.c_str(), "rb");
  if (!f) return fail("Failed to open Parquet file: " + std::string(std::strerror(errno)) + " (os error " + std::to_string(errno) + ")");
  std::fclose(f);
  auto alias = engine::TempFile::link(r.file, "input.parquet");
  if (!alias) return fail("Failed to open Parquet file: " + alias.error());
  std::string expr = read_parquet_expression(alias->path());
  std::optional<engine::Database> db;
  auto con = connect(db);
  if (!con) return fail("Failed to read Parquet metadata: " + con.error());
  std::vector<std::string> names;
  if (r.column_names) {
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
    auto data = page_data(*con, "SELECT " + select_list(r.column_names.value_or(std::vector<std::string>{})) +
                                    " FROM " + expr + " LIMIT " + std::to_string(count) + " OFFSET " +
                                    std::to_string(offset),
                          names);
    if (!data) return fail("Failed to read Parquet page: " + data.error());
    page.data = std::move(*data);
  }
  log::info(io_target, "[get_table_data] Step 2 (page read) completed in {:.2f}ms - loaded {} rows", read.ms(), count);
  return page;
}

// The engine's type names as a columns={...} argument, so every page reads the same schema.
std::string columns_argument(const Schema& schema) {
  std::string out = "{";
  for (std::size_t i = 0; i < schema.names.size(); ++i)
    out += (i ? ", " : "") + engine::quote_literal(schema.names[i]) + ": " + engine::quote_literal(schema.types[i]);
  return out + "}";
}

Result<Page> json_page(const PageRequest& r, bool lines) {
  Stopwatch step;
  FILE* f = std::fopen(r.file.c_str(), "rb");
  if (!f) return fail("Failed to open JSON file: " + std::string(std::strerror(errno)) + " (os error " + std::to_string(errno) + ")");
  std::fclose(f);
  std::string failure = lines ? "Failed to read JSONL file: " : "Failed to read JSON file: ";
  std::optional<engine::Database> db;
  auto con = connect(db);
  if (!con) return fail(failure + con.error());
  std::vector<std::string> names = r.column_names.value_or(std::vector<std::string>{});
  if (r.column_names)
    log::info(io_target, "[get_table_data] Using provided column_names: {} columns", r.column_names->size());
  Page page{names, json::object(), 0};

  if (lines) {
    // Schema from the first 100 objects; the page's own lines are then read with that schema.
    auto head = slice_lines(r.file, 0, 100);
    if (!head) return fail(failure + head.error());
    auto total = count_nonblank_lines(r.file);
    if (!total) return fail(failure + total.error());
    page.total = *total;
    Schema schema;
    if (head->taken > 0) {
      auto sample = engine::TempFile::create(head->records, "sample.jsonl");
      if (!sample) return fail(failure + sample.error());
      auto described = describe(*con, read_json_expression(sample->path(), true, 100));
      if (!described) return fail(failure + described.error());
      schema = *described;
    }
    if (!r.column_names) page.names = schema.names;
    log::info(io_target, "[get_table_data] Step 1 (JSON read) completed in {:.2f}ms - total_rows: {}, cols: {}",
              step.ms(), page.total, page.names.size());
    Stopwatch slice;
    auto [offset, count] = slice_of(r, page.total);
    page.data = empty_data(page.names);
    if (count > 0) {
      auto records = slice_lines(r.file, offset, count);
      if (!records) return fail(failure + records.error());
      auto file = engine::TempFile::create(records->records, "page.jsonl");
      if (!file) return fail(failure + file.error());
      auto data = page_data(*con, "SELECT " + select_list(names) + " FROM " +
                                      read_json_expression(file->path(), true, 100, columns_argument(schema)),
                            page.names);
      if (!data) return fail(failure + data.error());
      page.data = std::move(*data);
      count = records->taken;
    }
    log::info(io_target, "[get_table_data] Step 2 (page slice) completed in {:.2f}ms - loaded {} rows", slice.ms(), count);
    return page;
  }

  auto alias = engine::TempFile::link(r.file, "input.json");
  if (!alias) return fail(failure + alias.error());
  std::string expr = read_json_expression(alias->path(), false, 100);
  if (!r.column_names) {
    auto schema = describe(*con, expr);
    if (!schema) return fail(failure + schema.error());
    page.names = schema->names;
  }
  auto rows = con->query("SELECT count(*) FROM " + expr);
  if (!rows) return fail(failure + rows.error());
  page.total = rows->first_count();
  log::info(io_target, "[get_table_data] Step 1 (JSON read) completed in {:.2f}ms - total_rows: {}, cols: {}", step.ms(),
            page.total, page.names.size());
  Stopwatch slice;
  auto [offset, count] = slice_of(r, page.total);
  page.data = empty_data(page.names);
  if (count > 0) {
    auto data = page_data(*con, "SELECT " + select_list(names) + " FROM " + expr + " LIMIT " + std::to_string(count) +
                                    " OFFSET " + std::to_string(offset),
                          page.names);
    if (!data) return fail(failure + data.error());
    page.data = std::move(*data);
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
