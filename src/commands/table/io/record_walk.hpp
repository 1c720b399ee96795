#pragma once
// Record walks that use and extend the run's record index: a deep page seeks to the nearest mark and
// walks at most one interval; a full pass (a row count) leaves marks over the whole file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "commands/table/io/csv_scan.hpp"
#include "lib/input_file.hpp"
#include "commands/table/io/record_index.hpp"

namespace orvelle::commands::table::io {

enum class RecordKind : char {
  csv = 'c',    // a header record, then records whose quoted fields may hold line breaks
  lines = 'l',  // one record per line, no header (line-delimited JSON)
};

// When a walk spreads over several cores: a stretch of at least `min_bytes` ahead of the last known mark
// is cut into `parts` pieces walked at once.
struct WalkSpread {
  std::uint64_t min_bytes = 64u << 20;
  unsigned parts = 1;
  static WalkSpread of_this_machine();  // up to four parts, one per core
};

class RecordWalk {
 public:
  // Opens a regular file; the error is the operating system's reason.
  static Result<RecordWalk> open(const std::filesystem::path& file, RecordKind kind,
                                 RecordIndex& index = RecordIndex::run(),
                                 WalkSpread spread = WalkSpread::of_this_machine());

  // The header record with its line end ("" for an empty file, or without a header).
  const std::string& header() const { return header_; }

  struct Totals {
    std::uint64_t records = 0;  // non-blank data records, counted as the page read counts them
    std::uint64_t lines = 0;    // physical lines: line feeds, plus a last line without one
  };
  // Both counts from one pass over the whole file (answered from the index when a pass already ran).
  Result<Totals> totals();

  // Data records [skip, skip + count), each with its line end.
  Result<RecordSlice> slice(std::uint64_t skip, std::uint64_t count);

  // The data records of the whole file, as the page read counts them: from the index when a walk
  // already reached the end, else by walking on from the last known mark.
  Result<std::uint64_t> records();
  // Where data record `n` starts: just past the line end of record n - 1 (the header's end for 0).
  // Fails when the file holds fewer than `n` records.
  Result<std::uint64_t> start_of(std::uint64_t n);

  // The file as it was opened, for reading its bytes besides the walk.
  const InputFile& input() const { return in_; }

 private:
  RecordWalk(InputFile in, const std::filesystem::path& file, RecordKind kind, RecordIndex& index, WalkSpread spread)
      : in_(std::move(in)), path_(file.string()), kind_(kind), index_(&index), spread_(spread) {}
  Status read_header();
  // A cursor at data record `n`, or at the end when the file holds fewer.
  Result<std::unique_ptr<RecordCursor>> seek(std::uint64_t n);
  // Marks the way toward record `n` on several cores when that way is long and unknown.
  Status mark_ahead(std::uint64_t n);
  bool quoted() const { return kind_ == RecordKind::csv; }
  void remember();  // hands what this walk learned to the index, unless the file changed meanwhile

  InputFile in_;
  std::string path_;
  RecordKind kind_;
  RecordIndex* index_;
  WalkSpread spread_;
  FileStamp stamp_;
  std::string header_;
  std::uint64_t header_lines_ = 0;  // line feeds up to the header record's end (blank lines before it included)
  std::uint64_t marked_lines_ = 0;  // line feeds the spread walks passed (a count from the start adds them)
  RecordMarks marks_;
  bool learned_ = false;
};

}  // namespace orvelle::commands::table::io
