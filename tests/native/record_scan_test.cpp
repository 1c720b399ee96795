// The vector record scanners against the scalar walk: hand cases, then random
// inputs cut at every offset.
#include "commands/table/io/record_scan.hpp"

#include <gtest/gtest.h>

#include "support/vector_kernels.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace orvelle {
namespace {

using namespace commands::table::io;

using testing::vector_kernels;

// Everything a walk over `text` tells: where each run of `want` records ended,
// then the state, records and line feeds at the end. `cuts` split the text into
// blocks, as a file arrives in reads.
struct Trace {
  // Offsets into the whole text, each just past the record that completed a run of `want`. A block
  // boundary must not move them, so they can be compared between kernels.
  std::vector<std::size_t> stops;
  std::uint64_t records = 0;
  std::uint64_t lines = 0;
  bool in_quotes = false;
  // True when the bytes after the last finished record hold something other than white space,
  // which means a record without its line feed is pending.
  bool nonblank = false;
  bool operator==(const Trace &) const = default;
};

// Lets a failed comparison of two traces print their contents.
std::ostream &operator<<(std::ostream &os, const Trace &t) {
  os << "stops[";
  for (auto s : t.stops) os << s << ' ';
  return os << "] records " << t.records << " lines " << t.lines << " in_quotes " << t.in_quotes << " nonblank "
            << t.nonblank;
}

// Feeds the text to one kernel block by block, carrying `state` and the unfinished run across the
// cuts. `cuts` must ascend. A cut at or before `pos`, such as 0 or a duplicate, adds an empty
// block that the inner loop skips.
Trace walk(ScanKernel kernel, std::string_view text, std::uint64_t want, bool quoted, std::vector<std::size_t> cuts) {
  cuts.push_back(text.size());
  Trace t;
  ScanState state;
  // Counts down over block boundaries: with `want` 3 and two records in the first block, the next
  // call asks for one.
  std::uint64_t left = want;
  std::size_t pos = 0;
  for (std::size_t cut : cuts) {
    while (pos < cut) {
      // Passing `left` rather than `want` makes the scanner stop at the record that ends the run,
      // even when the run began in an earlier block.
      auto step = scan_records_with(kernel, text.data() + pos, cut - pos, left, quoted, state);
      // `left` is unsigned, so a step that returned more records than asked would wrap the
      // subtraction below.
      EXPECT_LE(step.records, left);
      pos += step.consumed;
      t.records += step.records;
      t.lines += step.lines;
      left -= step.records;
      // With `want` at UINT64_MAX this is never reached in practice, so such a walk records no
      // stops and only gives totals.
      if (left == 0) {
        t.stops.push_back(pos);
        left = want;
      }
      // A step that consumes nothing would repeat forever. Leaving the loop lets the trace show
      // the missing progress as a mismatch.
      if (step.consumed == 0) break;
    }
  }
  t.in_quotes = state.in_quotes;
  t.nonblank = state.nonblank;
  return t;
}

// A whole text's records, with the last one that has no line feed.
std::uint64_t records_of(ScanKernel kernel, std::string_view text, bool quoted) {
  // The scanner counts a record at its line feed, so "a\nb" yields one record plus a nonblank
  // tail, two in all. An unterminated quote works the same way: the line feeds inside it end
  // nothing, and the tail counts as one record.
  auto t = walk(kernel, text, UINT64_MAX, quoted, {});
  return t.records + (t.nonblank ? 1 : 0);
}

// Expected numbers are written by hand, so the scalar kernel is tested here too and can serve as
// the reference in the random tests. Several texts are sized around 64 bytes: 63 letters and a
// line feed fill exactly one block, which puts the following blank line at the start of the next.
TEST(RecordScan, HandCases) {
  struct Case {
    const char *name;
    std::string text;
    bool quoted;
    // Includes a last record without a line feed, as `records_of` counts it.
    std::uint64_t records;
    // Physical line feeds, including those in blank lines and inside quotes, so this can exceed
    // the record count.
    std::uint64_t line_feeds;
  } cases[] = {
      {"empty", "", true, 0, 0},
      {"one line", "a\n", true, 1, 1},
      {"no final line feed", "a\nb", true, 2, 1},
      {"blank lines only", "\n\n\n", true, 0, 3},
      {"white space lines", " \t\r\n  \n", true, 0, 2},
      {"CRLF", "a,b\r\n1,2\r\n", true, 2, 2},
      {"blank line between", "a\n\nb\n", true, 2, 3},
      {"quoted line break", "\"x\ny\",1\nz\n", true, 2, 3},
      {"escaped quotes", "\"a\"\"b\",c\n\"\"\"\"\n", true, 2, 2},
      {"quoted line feed only", "\"\n\"\n", true, 1, 2},
      {"quoted empty", "\"\"\n", true, 1, 1},
      {"unterminated quote", "a\n\"open\nstill\n", true, 2, 3},
      {"quotes mean nothing in lines", "\"\n\"\n", false, 2, 2},
      {"lines with CRLF and blanks", "{}\r\n\r\n{}\n  \n", false, 2, 4},
      {"long blank line", std::string(200, ' ') + "\n" + std::string(70, 'x') + "\n", true, 1, 2},
      {"blank line after a block", std::string(63, 'x') + "\n\n" + std::string(64, ' ') + "\nq\n", true, 2, 4},
      {"quote across blocks", "\"" + std::string(100, 'a') + "\n" + std::string(30, 'b') + "\"\nc\n", true, 2, 3},
      {"nul bytes", std::string("a\0b\n\0\n", 6), true, 2, 2},
  };
  std::vector<ScanKernel> kernels = {ScanKernel::scalar};
  for (auto k : vector_kernels()) kernels.push_back(k);
  for (const auto &c : cases)
    for (auto k : kernels) {
      EXPECT_EQ(records_of(k, c.text, c.quoted), c.records) << c.name << " (" << scan_kernel_name(k) << ")";
      EXPECT_EQ(walk(k, c.text, UINT64_MAX, c.quoted, {}).lines, c.line_feeds)
          << c.name << " (" << scan_kernel_name(k) << ")";
    }
}

// Asks for two records, then resumes from the returned offset with the same state. The three line
// feeds in the first step are at offsets 1, 4 and 7; the one at 4 is inside quotes, so it counts
// as a line but ends no record.
TEST(RecordScan, StopsJustPastTheWantedRecord) {
  std::string text = "h\n\"a\nb\"\n\n c\r\nd";
  for (auto k : vector_kernels()) {
    ScanState state;
    auto step = scan_records_with(k, text.data(), text.size(), 2, true, state);
    EXPECT_EQ(step.records, 2u);
    EXPECT_EQ(step.consumed,
              8u);  // past "h\n" and the quoted record's line feed
    EXPECT_EQ(step.lines, 3u);
    EXPECT_FALSE(state.in_quotes);
    // The state has to be back at a record start, or the blank line at offset 8 would be counted
    // as a record.
    EXPECT_FALSE(state.nonblank);
    auto rest = scan_records_with(k, text.data() + 8, text.size() - 8, 5, true, state);
    EXPECT_EQ(rest.records, 1u);  // " c"; the blank line before it is passed,
                                  // "d" awaits the end of the file
    EXPECT_EQ(rest.consumed, text.size() - 8);
    EXPECT_TRUE(state.nonblank);
  }
}

// Returns exactly `length` bytes, the same for the same generator state. Quotes and line feeds
// appear twice in the alphabet to double their odds.
std::string random_text(std::mt19937_64 &rng, std::size_t length) {
  // Heavy on the bytes that matter, with runs of plain text so blocks differ in
  // shape.
  static const char alphabet[] = {'"', '"', '\n', '\n', '\r', ' ', '\t', ',', 'a', 'b', '\0', '\xe9'};
  std::string s;
  while (s.size() < length) {
    if (rng() % 8 == 0) {
      // A run can reach 89 bytes, enough to cover a whole 64-byte block with nothing but text or
      // spaces.
      s.append(rng() % 90, rng() % 2 ? 'x' : ' ');
    } else {
      s.push_back(alphabet[rng() % sizeof alphabet]);
    }
  }
  // The last run may overshoot the length, so the surplus is cut off.
  s.resize(length);
  return s;
}

TEST(RecordScan, VectorMatchesScalarOnRandomInputs) {
  std::mt19937_64 rng(20261215);
  for (int round = 0; round < 3000; ++round) {
    std::size_t length = rng() % 400;  // 0 to several 64-byte blocks
    std::string text = random_text(rng, length);
    // Four rounds in five treat quotes as CSV does; the rest scan plain lines.
    bool quoted = rng() % 5 != 0;
    std::uint64_t want = 1 + rng() % 6;
    std::vector<std::size_t> cuts;
    // The length test comes before the modulo because an empty text would divide by zero.
    for (std::size_t n = rng() % 4; n > 0 && length > 0; --n) cuts.push_back(rng() % length);
    // `walk` needs ascending cuts; equal ones are harmless.
    std::sort(cuts.begin(), cuts.end());
    Trace expected = walk(ScanKernel::scalar, text, want, quoted, cuts);
    for (auto k : vector_kernels())
      ASSERT_EQ(walk(k, text, want, quoted, cuts), expected)
          << scan_kernel_name(k) << " round " << round << " length " << length << " quoted " << quoted;
  }
}

// The texts are 192 to 255 bytes long, so they span at least three blocks, and mostly end in a
// partial one.
TEST(RecordScan, VectorMatchesScalarAtEveryBlockOffset) {
  std::mt19937_64 rng(7);
  // One cut at every offset, and the text itself at every alignment within a
  // block.
  for (int round = 0; round < 12; ++round) {
    std::string text = random_text(rng, 64 * 3 + rng() % 64);
    bool quoted = round % 4 != 3;
    std::uint64_t want = 1 + rng() % 3;
    for (auto k : vector_kernels()) {
      // Both ends are included: a cut at 0 or at the text's size leaves the whole text in one
      // block.
      for (std::size_t cut = 0; cut <= text.size(); ++cut)
        ASSERT_EQ(walk(k, text, want, quoted, {cut}), walk(ScanKernel::scalar, text, want, quoted, {cut}))
            << scan_kernel_name(k) << " round " << round << " cut " << cut;
      // The 64 spare bytes leave room for the largest shift, 63. Those after the view are still
      // '#', which is not white space, so a kernel that counted past the end could report a
      // nonblank tail.
      std::string shifted(64 + text.size(), '#');
      for (std::size_t shift = 0; shift < 64; ++shift) {
        std::copy(text.begin(), text.end(), shifted.begin() + static_cast<std::ptrdiff_t>(shift));
        std::string_view view(shifted.data() + shift, text.size());
        // Stops are relative to the start of the view, so the unshifted scalar trace is the right
        // answer for every shift.
        ASSERT_EQ(walk(k, view, want, quoted, {}), walk(ScanKernel::scalar, text, want, quoted, {}))
            << scan_kernel_name(k) << " round " << round << " shift " << shift;
      }
    }
  }
}

// Rows begin with a number and have balanced quotes, so each is one record however many line feeds
// its quoted field or trailing blank line adds. The quoted filler runs up to 149 bytes and can
// cover whole blocks.
TEST(RecordScan, LongQuotedRunsAndCsvLikeRows) {
  std::mt19937_64 rng(99);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int row = 0; row < 40; ++row) {
      text += std::to_string(rng() % 100000) + ",";
      if (rng() % 3 == 0) text += "\"q " + std::string(rng() % 150, 'v') + (rng() % 2 ? "\n" : "\"\"") + " end\"";
      if (rng() % 7 == 0) text += "\r";
      text += rng() % 9 == 0 ? "\n\n" : "\n";
    }
    std::uint64_t want = 1 + rng() % 5;
    std::size_t cut = rng() % text.size();
    Trace expected = walk(ScanKernel::scalar, text, want, true, {cut});
    // Checks the scalar reference against a count known from the way the text was built, before
    // the vector kernels are compared with it.
    EXPECT_EQ(expected.records, 40u) << "every row is one record";
    for (auto k : vector_kernels()) ASSERT_EQ(walk(k, text, want, true, {cut}), expected) << scan_kernel_name(k);
  }
}

}  // namespace
}  // namespace orvelle
