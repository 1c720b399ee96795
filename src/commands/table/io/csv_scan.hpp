#pragma once
// Fast byte-level passes over CSV and line files, at line-scanning speed, without parsing fields.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "lib/read_buffer.hpp"
#include "lib/result.hpp"

namespace orvelle::commands::table::io {

// Physical lines: a line ends at a line feed; a last line without one counts; invalid UTF-8 and blank
// lines count too.
Result<std::uint64_t> count_lines(const std::filesystem::path& file);

// Lines holding something other than white space (one JSON object per line).
Result<std::uint64_t> count_nonblank_lines(const std::filesystem::path& file);

// The longest record the engine's reader takes. A double quote that is never closed makes the rest of the
// file one record: a record past this length is refused before it is held whole in memory.
inline constexpr std::size_t max_record_bytes = 33554432;
inline constexpr const char* unclosed_quote_error =
    "a quote is never closed: a record runs past the longest line the reader takes (33554432 bytes)";

// A run of records cut out of a file: the header record, then `count` records after skipping `skip`.
struct RecordSlice {
  std::string header;   // the first record with text, with its line end
  std::uint64_t blank_lines_before_header = 0;
  std::string records;  // the selected records, each with its line end
  std::uint64_t taken = 0;
};

// One positional read of up to `len` bytes at `offset` (retried when a signal interrupts it); 0 at the end
// of the file. Readers sharing a descriptor do not disturb each other.
Result<std::size_t> read_at(int fd, char* buf, std::size_t len, std::uint64_t offset);

// Reads a CSV file's records in order, once: the header first, then runs of records on demand. Lets a
// split walk the file a single time however many pieces it writes.
// A file read front to back in blocks of 1 MiB.
class BlockReader {
 public:
  explicit BlockReader(const std::filesystem::path& file);
  // Reads an open file from its current position; the descriptor stays the caller's.
  explicit BlockReader(int borrowed_fd) : fd_(borrowed_fd), owned_(false) {}
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  bool ok() const { return fd_ >= 0; }
  // The next block into `buf`; 0 at the end.
  Result<std::size_t> next(ReadBuffer& buf);
  // The next block starts at `offset`.
  Status seek(std::uint64_t offset);

 private:
  int fd_;
  bool owned_ = true;
  std::uint64_t offset_ = 0;  // positional reads: readers sharing a descriptor do not disturb each other
  // Blocks start small and double: a header or a page needs a few kilobytes, and a fresh megabyte costs
  // more in page faults than reading it; a long walk reaches full blocks after a few reads.
  std::size_t next_block_ = std::size_t{64} << 10;
};

// `quoted` false reads plain lines (line-delimited JSON): a double quote means nothing there.
class RecordCursor {
 public:
  explicit RecordCursor(const std::filesystem::path& file);
  // Walks an open file from `offset`, which must be where a record starts; the descriptor stays the caller's.
  RecordCursor(int borrowed_fd, std::uint64_t offset, bool quoted = true);
  ~RecordCursor();
  bool ok() const { return reader_.ok(); }
  std::string error() const { return error_; }
  // The header record with its line end ("" for a file without one). Blank lines before it are passed
  // over, as the engine's reader does: the header is the first line with text.
  Result<std::string> header();
  // Appends up to `count` non-blank records to `out`; answers how many were appended.
  Result<std::uint64_t> append_records(std::uint64_t count, std::string& out);
  // The same, written to `out` in batches, so memory stays small whatever `count` is.
  Result<std::uint64_t> copy_records(std::uint64_t count, std::ostream& out);
  // Passes over up to `count` non-blank records (and the blank lines before them); answers how many.
  // Runs at line-counting speed (the vector record scan).
  Result<std::uint64_t> skip_records(std::uint64_t count);
  // The blank lines header() passed over before the header.
  std::uint64_t blank_lines_before_header() const { return blank_lines_before_header_; }
  // Line feeds passed over by header (the blank lines before the header, and the header's own) and by
  // skip_records so far.
  std::uint64_t skipped_line_feeds() const { return skipped_lines_; }
  // The file offset of the first byte not handed out yet: just past the last record read or skipped.
  std::uint64_t offset() const { return base_ + pos_; }

 private:
  bool fill();
  Result<std::optional<std::string_view>> next_record();
  BlockReader reader_;
  std::string error_;
  BorrowedReadBuffer buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t base_ = 0;  // file offset of buf_[0]
  bool eof_ = false;
  bool quoted_ = true;
  std::uint64_t skipped_lines_ = 0;
  std::uint64_t blank_lines_before_header_ = 0;
  std::string carry_;
};

// CSV records: a record ends at a line feed outside double quotes; blank lines are not records.
// With `has_header` false the first record is not set apart.
Result<RecordSlice> slice_csv_records(const std::filesystem::path& file, std::uint64_t skip, std::uint64_t count,
                                      bool has_header = true);

// Non-blank lines, for line-delimited JSON.
Result<RecordSlice> slice_lines(const std::filesystem::path& file, std::uint64_t skip, std::uint64_t count);

// The first record that breaks the CSV form, written the way the engine reports it ("CSV Error on Line:
// N" and what is wrong), for when the engine's own dialect detection gives up without saying where.
// `first_line` is the line number the file's first line stands for.
std::optional<std::string> find_csv_problem(const std::filesystem::path& file, std::uint64_t first_line = 1);

}  // namespace orvelle::commands::table::io
