#include "commands/table/io/parallel_marks.hpp"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "commands/table/io/csv_scan.hpp"
#include "commands/table/io/record_scan.hpp"
#include "lib/read_buffer.hpp"

namespace orvelle::commands::table::io {
namespace {

// Parts keep a finer mark of their own every this many records: once the parts before it are counted,
// a part's global marks are found by walking at most this many records from one of them.
constexpr std::uint64_t fine_step = 1024;
constexpr std::size_t part_block = 1u << 20;
constexpr std::size_t short_block = 64u << 10;

struct FineMark {
  std::uint64_t offset = 0;  // just past a record
  std::uint64_t lines = 0;   // line feeds from the part's start to there
};

struct PartWalk {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;       // just past the last byte walked
  ScanState entered;           // the state the walk began in
  ScanState state;             // the state after the last byte walked
  std::uint64_t records = 0;   // records ended within [begin, end)
  std::uint64_t lines = 0;     // line feeds within [begin, end)
  bool reached = false;        // `want` records ended
  std::vector<FineMark> fine;  // after every fine_step records
  std::string error;
};

bool fresh(const ScanState& s) { return !s.in_quotes && !s.nonblank; }

// Walks [begin, limit) from `state` until `want` records have ended, the bytes run out or `stop` is set.
PartWalk walk_part(int fd, std::uint64_t begin, std::uint64_t limit, ScanState state, std::uint64_t want, bool quoted,
                   std::size_t block, const std::atomic<bool>* stop) {
  PartWalk w;
  w.begin = begin;
  w.entered = state;
  w.state = state;
  ReadBuffer buf(block);
  std::uint64_t at = begin;
  std::uint64_t to_fine = fine_step;
  while (at < limit && w.records < want && !(stop && stop->load(std::memory_order_relaxed))) {
    auto got = read_at(fd, buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(block, limit - at)), at);
    if (!got) {
      w.error = got.error();
      break;
    }
    if (*got == 0) break;  // the file is shorter than it was
    std::size_t n = *got;
    std::size_t pos = 0;
    while (pos < n && w.records < want) {
      auto step = scan_records(buf.data() + pos, n - pos, std::min(to_fine, want - w.records), quoted, w.state);
      pos += step.consumed;
      w.records += step.records;
      w.lines += step.lines;
      to_fine -= step.records;
      if (to_fine == 0) {
        w.fine.push_back({at + pos, w.lines});
        to_fine = fine_step;
      }
    }
    at += pos;
  }
  w.end = at;
  w.reached = w.records >= want;
  return w;
}

// Just past the first line feed in [from, limit), or `limit` when there is none: a piece without a line
// feed joins the piece before it, and the search never reads past the piece.
Result<std::uint64_t> past_line_feed(int fd, std::uint64_t from, std::uint64_t limit) {
  ReadBuffer buf(short_block);
  for (std::uint64_t at = from; at < limit;) {
    auto got = read_at(fd, buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), limit - at)), at);
    if (!got) return fail(got.error());
    if (*got == 0) break;
    if (auto* nl = static_cast<const char*>(std::memchr(buf.data(), '\n', *got)))
      return at + static_cast<std::uint64_t>(nl - buf.data()) + 1;
    at += *got;
  }
  return limit;
}

}  // namespace

Result<ParallelMarks> mark_in_parallel(int fd, std::uint64_t size, std::uint64_t from, std::uint64_t at,
                                       std::uint64_t n, std::uint64_t step, bool quoted, unsigned parts) {
  ParallelMarks out;
  if (from >= size || n <= at) return out;
  std::vector<std::uint64_t> cuts{from};
  const std::uint64_t piece = (size - from) / parts;
  for (unsigned i = 1; i < parts; ++i) {
    std::uint64_t nominal = from + piece * i;
    std::uint64_t limit = i + 1 < parts ? nominal + piece : size;
    auto cut = past_line_feed(fd, std::max(nominal, cuts.back()), limit);
    if (!cut) return fail(cut.error());
    if (*cut > cuts.back() && *cut < limit) cuts.push_back(*cut);
  }
  cuts.push_back(size);
  const std::size_t count = cuts.size() - 1;

  // The first part is walked here, toward the record wanted; the others at once on their own threads.
  std::vector<PartWalk> walks(count);
  std::atomic<bool> stop{false};
  {
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < count; ++i)
      helpers.emplace_back([&, i] {
        walks[i] = walk_part(fd, cuts[i], cuts[i + 1], ScanState{}, UINT64_MAX, quoted, part_block, &stop);
      });
    walks[0] = walk_part(fd, cuts[0], cuts[1], ScanState{}, n - at, quoted, part_block, nullptr);
    if (walks[0].reached || !walks[0].error.empty()) stop = true;
  }

  std::uint64_t base = at;  // records before the current part
  std::uint64_t lines = 0;  // line feeds before the current part
  for (std::size_t i = 0; i < count; ++i) {
    PartWalk& w = walks[i];
    if (i > 0 && (!fresh(walks[i - 1].state) || w.end < cuts[i + 1]) && w.error.empty()) {
      // The guess was wrong (a quoted field runs across the cut), or the walk was stopped: again from
      // the state the part before it left.
      w = walk_part(fd, cuts[i], cuts[i + 1], walks[i - 1].state, n - base, quoted, part_block, nullptr);
    }
    if (!w.error.empty()) return fail(w.error);
    for (std::uint64_t g = (base / step + 1) * step; g <= base + w.records && g <= n; g += step) {
      std::uint64_t r = g - base;
      std::uint64_t j = r / fine_step;
      FineMark mark = j == 0 ? FineMark{w.begin, 0} : w.fine[j - 1];
      ScanState state = j == 0 ? w.entered : ScanState{};
      if (std::uint64_t left = r - j * fine_step; left > 0) {
        auto rest = walk_part(fd, mark.offset, w.end, state, left, quoted, short_block, nullptr);
        if (!rest.error.empty()) return fail(rest.error);
        mark = {rest.end, mark.lines + rest.lines};
      }
      out.offsets.push_back(mark.offset);
      out.lines = lines + mark.lines;
    }
    base += w.records;
    lines += w.lines;
    if (base >= n || w.end < cuts[i + 1]) break;  // the record wanted, or the file is shorter than it was
  }
  return out;
}

}  // namespace orvelle::commands::table::io
