/*
 * Reads files block by block and splits them into records at line feeds, which inside double
 * quotes belong to the record when quoting is on. BlockReader fetches blocks at an offset of its
 * own. On top of it, walk hands each record to a callback for passes over a file, while
 * RecordCursor keeps its place between calls, so a caller can take the header, skip records and
 * copy the next ones. Both carry a record that crosses a block border in a string.
 */
#include "commands/table/io/csv_scan.hpp"

#include "commands/table/io/record_scan.hpp"
#include "lib/os_error.hpp"
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace orvelle::commands::table::io {
namespace {

constexpr std::size_t block_size = 1 << 20;

Error open_error(const std::filesystem::path& file) {
  return fail(os_error_text() + ": " + file.string());
}

bool is_blank(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// Walks records (or lines) of a file, calling `on_record(bytes)` for each with its line end. `quoted`
// makes line feeds inside double quotes part of the record. Stops when on_record returns false.
template <class OnRecord>
Status walk(const std::filesystem::path& file, bool quoted, OnRecord on_record) {
  BlockReader reader(file);
  if (!reader.ok()) return open_error(file);
  BorrowedReadBuffer buf;
  // This and in_quotes live outside the block loop, because a record or a quoted field may go on
  // in the next block. The view given to on_record points into the block or into this string and
  // is valid only during the call.
  std::string pending;  // a record that spans blocks
  bool in_quotes = false;
  for (;;) {
    auto n = reader.next(*buf);
    if (!n) return fail(n.error());
    if (*n == 0) break;
    const char* p = buf->data();
    const char* end = p + *n;
    const char* start = p;
    // The next quote of the block is looked up once and reused until the scan passes it, so a line
    // without quotes costs a single memchr.
    const char* next_quote = nullptr;
    bool quote_known = false;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (quoted) {
        if (!quote_known || (next_quote && next_quote < p)) {
          next_quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
          quote_known = true;
        }
        const char* limit = nl ? nl : end;
        if (next_quote && next_quote < limit) {
          // Each quote flips the state, so a doubled quote inside a field flips it twice and
          // changes nothing.
          in_quotes = !in_quotes;
          p = next_quote + 1;
          quote_known = false;
          continue;
        }
      }
      if (!nl) {
        p = end;
        break;
      }
      p = nl + 1;
      // start stays where it is, so the record grows past this line feed.
      if (quoted && in_quotes) continue;
      bool go_on;
      if (pending.empty()) {
        go_on = on_record(std::string_view(start, static_cast<std::size_t>(p - start)));
      } else {
        pending.append(start, static_cast<std::size_t>(p - start));
        go_on = on_record(std::string_view(pending));
        pending.clear();
      }
      if (!go_on) return ok_status();
      start = p;
    }
    // The next read overwrites the buffer, so the unfinished part is saved here; when the block
    // ends exactly at a record's end this adds nothing.
    pending.append(start, static_cast<std::size_t>(end - start));
    // Without this limit one unclosed quote would gather the rest of the file in memory.
    if (quoted && pending.size() > max_record_bytes) return fail(unclosed_quote_error);
  }
  if (!pending.empty()) on_record(std::string_view(pending));
  return ok_status();
}

// skip and count refer to nonblank records after the header; blank ones are neither counted nor
// copied. With skip 2 and count 1 the first two are passed over, the third is taken and the walk
// stops.
Result<RecordSlice> slice(const std::filesystem::path& file, std::uint64_t skip, std::uint64_t count, bool quoted,
                          bool has_header) {
  RecordSlice out;
  bool header_done = !has_header;
  std::uint64_t seen = 0;
  auto status = walk(file, quoted, [&](std::string_view record) {
    if (!header_done) {
      if (is_blank(record)) {  // blank lines before the header
        out.blank_lines_before_header += static_cast<std::uint64_t>(std::count(record.begin(), record.end(), '\n'));
        return true;
      }
      out.header.assign(record);
      if (!out.header.empty() && out.header.back() != '\n') out.header.push_back('\n');
      header_done = true;
      return true;
    }
    if (is_blank(record)) return true;
    if (seen++ < skip) return true;
    // Matters for a count of 0; otherwise the return below has already ended the walk.
    if (out.taken >= count) return false;
    out.records.append(record);
    // The file's last record may lack a line feed; adding one lets text be appended after it.
    if (out.records.back() != '\n') out.records.push_back('\n');
    ++out.taken;
    return out.taken < count;
  });
  if (!status) return fail(status.error());
  return out;
}

}  // namespace

BlockReader::BlockReader(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

BlockReader::~BlockReader() {
  // A descriptor borrowed from the caller stays open.
  if (fd_ >= 0 && owned_) ::close(fd_);
}

// Only the stored offset changes. Reads use pread, so the descriptor's own position is neither
// used nor moved, and readers sharing one descriptor do not disturb each other.
Status BlockReader::seek(std::uint64_t offset) {
  offset_ = offset;
  return ok_status();
}

// May return fewer bytes than asked for; 0 means the end of the file. An interrupted read is
// repeated.
Result<std::size_t> read_at(int fd, char* buf, std::size_t len, std::uint64_t offset) {
  for (;;) {
    ssize_t n = ::pread(fd, buf, len, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    return static_cast<std::size_t>(n);
  }
}

// The requested size doubles with each call up to block_size. The buffer is then cut to the bytes
// that arrived, so its size equals the returned count, and 0 marks the end.
Result<std::size_t> BlockReader::next(ReadBuffer& buf) {
  buf.resize(next_block_);
  next_block_ = std::min(next_block_ * 2, block_size);
  auto n = read_at(fd_, buf.data(), buf.size(), offset_);
  if (!n) return fail(n.error());
  offset_ += *n;
  buf.resize(*n);
  return *n;
}

RecordCursor::RecordCursor(const std::filesystem::path& file) : reader_(file) {
  if (!reader_.ok()) error_ = os_error_text();
}

RecordCursor::RecordCursor(int borrowed_fd, std::uint64_t offset, bool quoted)
    : reader_(borrowed_fd), base_(offset), quoted_(quoted) {
  if (auto s = reader_.seek(offset); !s) error_ = s.error();
}

RecordCursor::~RecordCursor() = default;

// Replaces the buffer, so it may be called only when pos_ has reached end_. After the end or an
// error it keeps returning false; callers check error_ to tell the two apart.
bool RecordCursor::fill() {
  if (eof_ || !error_.empty()) return false;
  auto n = reader_.next(*buf_);
  if (!n || *n == 0) {
    eof_ = true;
    if (!n) error_ = n.error();
    return false;
  }
  // base_ is the file offset of the buffer's first byte, so it moves on by the length of the old
  // block before end_ takes the new one: 0 with a block of 100 bytes becomes 100.
  base_ += end_;
  pos_ = 0;
  end_ = *n;
  return true;
}

// One record with its line end, quotes respected; nothing at the end of the file.
Result<std::optional<std::string_view>> RecordCursor::next_record() {
  // The record returned by the previous call may be a view of carry_ or of the buffer, so it must
  // be used or copied before the next call.
  carry_.clear();
  bool in_quotes = false;
  for (;;) {
    if (pos_ >= end_ && !fill()) {
      if (!error_.empty()) return fail(error_);
      if (carry_.empty()) return std::optional<std::string_view>();
      // A last record without a line feed. The following call clears carry_ and reports the end.
      return std::optional<std::string_view>(carry_);
    }
    const char* start = buf_->data() + pos_;
    const char* end = buf_->data() + end_;
    const char* p = start;
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* limit = nl ? nl : end;
      // Quotes are searched only up to the line feed, since those behind it may belong to the next
      // record.
      const char* q =
          quoted_ ? static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(limit - p))) : nullptr;
      if (q) {
        in_quotes = !in_quotes;
        p = q + 1;
        continue;
      }
      if (!nl) {
        p = end;
        break;
      }
      p = nl + 1;
      if (in_quotes) continue;
      pos_ += static_cast<std::size_t>(p - start);
      // A record that lies within one block is returned without copying.
      if (carry_.empty()) return std::optional<std::string_view>(std::string_view(start, static_cast<std::size_t>(p - start)));
      carry_.append(start, static_cast<std::size_t>(p - start));
      return std::optional<std::string_view>(carry_);
    }
    carry_.append(start, static_cast<std::size_t>(end - start));
    pos_ = end_;
    if (quoted_ && carry_.size() > max_record_bytes) return fail(unclosed_quote_error);
  }
}

// Returns the first nonblank record, or an empty string if there is none. For "\n\na,b\n1,2\n" it
// gives "a,b\n" with 2 blank lines and 3 skipped lines counted; line feeds inside a quoted header
// count too.
Result<std::string> RecordCursor::header() {
  for (;;) {
    auto record = next_record();
    if (!record) return fail(record.error());
    std::string_view text = record->value_or("");
    auto line_feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    skipped_lines_ += line_feeds;
    if (*record && is_blank(text)) {
      blank_lines_before_header_ += line_feeds;
      continue;
    }
    std::string h(text);
    if (!h.empty() && h.back() != '\n') h.push_back('\n');
    return h;
  }
}

// A result below count means the file has ended. On a read error the records already appended stay
// in out.
Result<std::uint64_t> RecordCursor::append_records(std::uint64_t count, std::string& out) {
  std::uint64_t taken = 0;
  while (taken < count) {
    auto record = next_record();
    if (!record) return fail(record.error());
    if (!*record) break;
    if (is_blank(**record)) continue;
    out.append(**record);
    if (out.back() != '\n') out.push_back('\n');
    ++taken;
  }
  return taken;
}

Result<std::uint64_t> RecordCursor::copy_records(std::uint64_t count, std::ostream& out) {
  std::uint64_t total = 0;
  std::string batch;
  while (total < count) {
    batch.clear();
    // Batches of at most 65536 records keep a large copy from being held in memory whole.
    auto taken = append_records(std::min<std::uint64_t>(count - total, 65536), batch);
    if (!taken) return fail(taken.error());
    out.write(batch.data(), static_cast<std::streamsize>(batch.size()));
    total += *taken;
    if (*taken == 0) break;
  }
  return total;
}

// Finds only where records end, without building them, so it suits long skips. It adds the lines
// passed to skipped_lines_, which append_records does not do.
Result<std::uint64_t> RecordCursor::skip_records(std::uint64_t count) {
  std::uint64_t skipped = 0;
  // Kept across blocks, since a record may be cut by a block border.
  ScanState state;  // a cursor always stands where a record starts
  while (skipped < count) {
    if (pos_ >= end_ && !fill()) {
      if (!error_.empty()) return fail(error_);
      if (state.nonblank) ++skipped;  // a last record without a line feed
      break;
    }
    // The remaining count is passed so that the scan stops right after the last wanted record and
    // pos_ lands on the next one.
    auto step = scan_records(buf_->data() + pos_, end_ - pos_, count - skipped, quoted_, state);
    pos_ += step.consumed;
    skipped += step.records;
    skipped_lines_ += step.lines;
  }
  return skipped;
}

Result<std::uint64_t> count_lines(const std::filesystem::path& file) {
  BlockReader reader(file);
  if (!reader.ok()) return open_error(file);
  BorrowedReadBuffer buf;
  std::uint64_t lines = 0;
  // Starting as a line feed makes an empty file count 0 lines. For "a\nb" the loop finds 1 and the
  // last byte adds another, giving 2.
  char last = '\n';
  for (;;) {
    auto n = reader.next(*buf);
    if (!n) return fail(n.error());
    if (*n == 0) break;
    const char* p = buf->data();
    const char* end = p + *n;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
      ++lines;
      ++p;
    }
    last = (*buf)[*n - 1];
  }
  if (last != '\n') ++lines;  // a last line without a line feed
  return lines;
}

// Quotes are ignored here, so a quoted record over three nonblank lines counts as 3.
Result<std::uint64_t> count_nonblank_lines(const std::filesystem::path& file) {
  std::uint64_t lines = 0;
  auto status = walk(file, false, [&](std::string_view line) {
    lines += !is_blank(line);
    return true;
  });
  if (!status) return fail(status.error());
  return lines;
}

Result<RecordSlice> slice_csv_records(const std::filesystem::path& file, std::uint64_t skip, std::uint64_t count,
                                      bool has_header) {
  return slice(file, skip, count, true, has_header);
}

std::optional<std::string> find_csv_problem(const std::filesystem::path& file, std::uint64_t first_line) {
  std::optional<std::uint64_t> header_fields;
  std::uint64_t line = first_line;  // line where the current record starts
  std::optional<std::string> problem;
  auto status = walk(file, true, [&](std::string_view record) {
    std::uint64_t fields = 1, lines = 0;
    bool quoted = false;
    for (char c : record) {
      if (c == '"') quoted = !quoted;
      else if (c == ',' && !quoted) ++fields;
      else if (c == '\n') ++lines;
    }
    // A last record without a line feed still takes up a line.
    if (record.empty() || record.back() != '\n') ++lines;
    if (quoted) {  // only the last record can end inside quotes
      problem = "CSV Error on Line: " + std::to_string(line) + "\nValue with unterminated quote found.";
      return false;
    }
    if (!header_fields) {
      header_fields = fields;
    } else if (!is_blank(record) && fields != *header_fields) {
      problem = "CSV Error on Line: " + std::to_string(line) + "\nExpected Number of Columns: " +
                std::to_string(*header_fields) + " Found: " + std::to_string(fields);
      return false;
    }
    // Advancing by the record's own lines keeps the number right after fields that contain line
    // feeds.
    line += lines;
    return true;
  });
  if (!status) return std::nullopt;
  return problem;
}

// Quotes are plain characters and no header is set apart, so each nonblank line is a record of its
// own.
Result<RecordSlice> slice_lines(const std::filesystem::path& file, std::uint64_t skip, std::uint64_t count) {
  return slice(file, skip, count, false, false);
}

}  // namespace orvelle::commands::table::io
