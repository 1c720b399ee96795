/*
 * Opens a file, reads its header if it has one, and reaches data records by their number from byte
 * offsets marked at every RecordIndex::step records. Paging, counting and boundary lookups all go
 * through seek(), which starts at the nearest mark not past the target and adds the marks, and at
 * the end of the file the record total, that it meets on the way. remember() then passes them to
 * the index, so a later walk can start from them.
 */
#include "commands/table/io/record_walk.hpp"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "commands/table/io/parallel_marks.hpp"
#include "lib/os_error.hpp"

namespace orvelle::commands::table::io {

WalkSpread WalkSpread::of_this_machine() {
  WalkSpread spread;
  // hardware_concurrency() may answer 0 when the count is unknown; the clamp makes that one part,
  // which turns mark_ahead() off.
  spread.parts = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  return spread;
}

Result<RecordWalk> RecordWalk::open(const std::filesystem::path& file, RecordKind kind, RecordIndex& index,
                                    WalkSpread spread) {
  auto in = InputFile::open(file);
  if (!in) return fail(in.error());
  RecordWalk walk(std::move(*in), file, kind, index, spread);
  walk.stamp_ = stamp_of(walk.in_.status());
  if (auto s = walk.read_header(); !s) return fail(s.error());
  // Known marks replace the fresh ones only when they start at the same header end, so
  // read_header() has to run first.
  if (auto known = index.find(walk.path_, static_cast<char>(kind), walk.stamp_);
      known && known->header_end == walk.marks_.header_end)
    walk.marks_ = std::move(*known);
  return walk;
}

Status RecordWalk::read_header() {
  marks_.header_end = 0;
  if (kind_ == RecordKind::csv) {
    RecordCursor cursor(in_.fd(), 0);
    auto header = cursor.header();
    if (!header) return fail(header.error());
    header_ = std::move(*header);
    marks_.header_end = cursor.offset();
    header_lines_ = cursor.skipped_line_feeds();
  }
  // Slot k holds the offset of data record k * step. Slot 0 is set here, so the list is not empty
  // when seek() takes its size less one.
  marks_.offsets = {marks_.header_end};
  return ok_status();
}

void RecordWalk::remember() {
  if (!learned_ || in_.changed()) return;
  index_->keep(path_, static_cast<char>(kind_), stamp_, marks_);
  learned_ = false;
}

Status RecordWalk::mark_ahead(std::uint64_t n) {
  const std::uint64_t step = RecordIndex::step;
  const std::uint64_t known = marks_.offsets.size() - 1;  // records up to the last mark: known * step
  // A target within one interval of the last mark is left to the cursor in seek().
  if (spread_.parts < 2 || marks_.records || n / step <= known) return ok_status();
  const std::uint64_t from = marks_.offsets.back();
  if (from >= in_.size() || in_.size() - from < spread_.min_bytes) return ok_status();
  auto marked = mark_in_parallel(in_.fd(), in_.size(), from, known * step, n, step, quoted(), spread_.parts);
  if (!marked) return fail(marked.error());
  if (marked->offsets.empty()) return ok_status();
  marks_.offsets.insert(marks_.offsets.end(), marked->offsets.begin(), marked->offsets.end());
  // The cursor in seek() starts past this stretch and does not see its line feeds.
  marked_lines_ += marked->lines;
  learned_ = true;
  return ok_status();
}

Result<std::unique_ptr<RecordCursor>> RecordWalk::seek(std::uint64_t n) {
  const std::uint64_t step = RecordIndex::step;
  if (auto s = mark_ahead(n); !s) return fail(s.error());
  // A target beyond the marks, such as UINT64_MAX, starts from the last one.
  std::uint64_t slot = std::min<std::uint64_t>(n / step, marks_.offsets.size() - 1);
  auto cursor = std::make_unique<RecordCursor>(in_.fd(), marks_.offsets[slot], quoted());
  if (!cursor->ok()) return fail(cursor->error());
  std::uint64_t at = slot * step;
  // Walks mark by mark, so the marks past the known ones are learned on the way.
  while (at < n) {
    // With a step of 100, marks up to 200 and n = 350, the walk stops at 300, adds that mark, then
    // goes on to 350, which gets none.
    std::uint64_t target = std::min(n, (at / step + 1) * step);
    auto passed = cursor->skip_records(target - at);
    if (!passed) return fail(passed.error());
    at += *passed;
    if (at < target) {  // the end of the file
      if (!marks_.records) learned_ = true;
      marks_.records = at;
      break;
    }
    // Only the next free slot is filled, so passing a known mark again adds no duplicate.
    if (at % step == 0 && at / step == marks_.offsets.size()) {
      marks_.offsets.push_back(cursor->offset());
      learned_ = true;
    }
  }
  return cursor;
}

Result<RecordWalk::Totals> RecordWalk::totals() {
  if (marks_.records && marks_.lines) return Totals{*marks_.records, *marks_.lines};
  // The physical lines need a pass from the start; the marks are made again on the way.
  marks_.offsets.resize(1);
  // A known total would keep mark_ahead() from spreading the pass.
  marks_.records.reset();
  marked_lines_ = 0;
  // No file holds this many records, so the walk runs to the end and sets the total.
  auto cursor = seek(UINT64_MAX);
  if (!cursor) return fail(cursor.error());
  // Three stretches that do not overlap: up to the header's end, the part marked in parallel, and
  // what the cursor walked after it.
  std::uint64_t lines = header_lines_ + marked_lines_ + (*cursor)->skipped_line_feeds();
  if (in_.size() > 0) {
    char last = '\n';
    if (::pread(in_.fd(), &last, 1, static_cast<off_t>(in_.size() - 1)) != 1) return fail(os_error_text());
    if (last != '\n') ++lines;  // a last line without a line feed
  }
  marks_.lines = lines;
  learned_ = true;
  remember();
  return Totals{marks_.records.value_or(0), lines};
}

Result<RecordSlice> RecordWalk::slice(std::uint64_t skip, std::uint64_t count) {
  RecordSlice out;
  out.header = header_;
  auto cursor = seek(skip);
  if (!cursor) return fail(cursor.error());
  remember();
  if (count == 0) return out;
  auto taken = (*cursor)->append_records(count, out.records);
  if (!taken) return fail(taken.error());
  out.taken = *taken;
  return out;
}

Result<std::uint64_t> RecordWalk::records() {
  if (marks_.records) return *marks_.records;
  auto cursor = seek(UINT64_MAX);
  if (!cursor) return fail(cursor.error());
  remember();
  return marks_.records.value_or(0);
}

Result<std::uint64_t> RecordWalk::start_of(std::uint64_t n) {
  auto cursor = seek(n);
  if (!cursor) return fail(cursor.error());
  remember();
  // An n equal to the total passes and gives the offset just after the last record.
  if (marks_.records && *marks_.records < n) return fail("the file changed while it was being read: it holds fewer records than " + std::to_string(n));
  return (*cursor)->offset();
}

}  // namespace orvelle::commands::table::io
