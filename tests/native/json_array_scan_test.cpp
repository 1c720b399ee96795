// The vector JSON array scanners against the scalar walk: hand cases, then random and adversarial inputs
// cut at every offset and shifted through every alignment of a block.
#include "commands/table/io/json_array_scan.hpp"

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

// Everything a walk over `text` tells: where each run of `want` elements ended, where elements began,
// the fault and where, and the state at the end. `cuts` split the text into blocks, as a file arrives
// in reads.
struct Trace {
  // Offsets count from the start of the whole text, not of a block. A stop is the position just
  // past the bytes consumed when a run of `want` was complete.
  std::vector<std::size_t> stops;
  // Holds at most one entry per scan call, the last start that call reported, so two traces are
  // comparable only when made with the same cuts.
  std::vector<std::size_t> starts;
  std::uint64_t elements = 0;
  JsonArrayFault fault = JsonArrayFault::none;
  std::size_t fault_at = 0;
  JsonArrayState::Phase phase = JsonArrayState::Phase::before;
  bool in_string = false;
  bool escaped = false;
  std::uint32_t depth = 0;
  // Compares all fields, so a new one joins the check by itself but has to be added to the printer
  // below by hand.
  bool operator==(const Trace&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Trace& t) {
  os << "stops[";
  for (auto s : t.stops) os << s << ' ';
  os << "] starts[";
  for (auto s : t.starts) os << s << ' ';
  return os << "] elements " << t.elements << " fault " << static_cast<int>(t.fault) << " at " << t.fault_at
            << " phase " << static_cast<int>(t.phase) << " in_string " << t.in_string << " escaped " << t.escaped
            << " depth " << t.depth;
}

// Drives one state through the blocks in order. `cuts` must ascend, because a cut at or before the
// current position is passed over; 0 and duplicates therefore have no effect. With `want` at
// UINT64_MAX the run does not fill in these tests, so no stops are recorded.
Trace walk(ScanKernel kernel, std::string_view text, std::uint64_t want, std::vector<std::size_t> cuts) {
  cuts.push_back(text.size());
  Trace t;
  JsonArrayState state;
  std::uint64_t left = want;
  std::size_t pos = 0;
  for (std::size_t cut : cuts) {
    while (pos < cut) {
      // The call sees only what is left of this block, while `state` and `left` carry over, so an
      // element split by a cut can be finished by a later call.
      auto step = scan_json_array_with(kernel, text.data() + pos, cut - pos, left, state);
      EXPECT_LE(step.elements, left);
      // SIZE_MAX means that the call reports no start; otherwise the offset is relative to the
      // call's first byte, hence the added `pos`.
      if (step.last_start != SIZE_MAX) t.starts.push_back(pos + step.last_start);
      t.elements += step.elements;
      left -= step.elements;
      if (step.fault != JsonArrayFault::none) {
        t.fault = step.fault;
        t.fault_at = pos + step.consumed;
        return t;  // the state after a fault means nothing
      }
      pos += step.consumed;
      if (left == 0) {
        t.stops.push_back(pos);
        left = want;
      }
      // Without this, a call that consumes nothing would repeat forever. `pos` stays put, so the
      // next block takes in the unconsumed bytes too.
      if (step.consumed == 0) break;
    }
  }
  t.phase = state.phase;
  t.in_string = state.in_string;
  t.escaped = state.escaped;
  t.depth = state.depth;
  return t;
}

std::vector<ScanKernel> all_kernels() {
  std::vector<ScanKernel> kernels = {ScanKernel::scalar};
  for (auto k : vector_kernels()) kernels.push_back(k);
  return kernels;
}

TEST(JsonArrayScan, HandCases) {
  using F = JsonArrayFault;
  // The counts follow element ends, not valid JSON. In `[,1]` the comma ends an empty first
  // element, giving 2, while the empty place before `]` in `[1,]` adds nothing. `[1,2` gives 1
  // without a fault, since nothing has ended the 2.
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t elements;
    F fault;
  } cases[] = {
      {"empty array", "[]", 0, F::none},
      {"white space around", " \n[ \t]\r\n ", 0, F::none},
      {"objects", R"([{"a":1},{"b":[1,2,{"c":3}]}])", 2, F::none},
      {"scalars", "[1, \"two\", null, true]", 4, F::none},
      {"brackets and commas in strings", R"([{"a":"],}{[,"},"x,y"])", 2, F::none},
      {"escaped quotes", R"([{"a":"say \"hi\", \\"},"\\\\\"]"])", 2, F::none},
      {"trailing comma", "[1,]", 1, F::none},
      {"leading comma", "[,1]", 2, F::none},
      {"not an array", "{\"a\":1}", 0, F::not_an_array},
      {"text after the end", "[1] x", 1, F::text_after_end},
      {"two arrays", "[1][2]", 1, F::text_after_end},
      {"unclosed", "[1,2", 1, F::none},
      // The array is one level: an element may open 999 more.
      {"too deep", "[" + std::string(1000, '[') + std::string(1000, ']') + "]", 0, F::too_deep},
      {"just deep enough", "[" + std::string(999, '[') + std::string(999, ']') + "]", 1, F::none},
      {"long strings", "[\"" + std::string(300, 'x') + "\\\"" + std::string(100, ',') + "\"," + std::string(70, ' ') + "2]", 2,
       F::none},
  };
  for (const auto& c : cases)
    for (auto k : all_kernels()) {
      auto t = walk(k, c.text, UINT64_MAX, {});
      EXPECT_EQ(t.elements, c.elements) << c.name << " (" << scan_kernel_name(k) << ")";
      EXPECT_EQ(t.fault, c.fault) << c.name << " (" << scan_kernel_name(k) << ")";
    }
}

TEST(JsonArrayScan, StopsJustPastTheWantedElementAndSaysWhereItBegan) {
  std::string text = "[ {\"a\":[1,2]} ,\n \"b\" ]";
  for (auto k : all_kernels()) {
    JsonArrayState state;
    auto first = scan_json_array_with(k, text.data(), text.size(), 1, state);
    EXPECT_EQ(first.elements, 1u);
    EXPECT_EQ(first.last_start, 2u);
    // The search starts at 12, the closing brace, to pass over the comma at 9 inside the nested
    // array. It finds 14, so `consumed` is 15, and the second call reports the start of `"b"`, at
    // 17, as 2.
    EXPECT_EQ(first.consumed, text.find(',', 12) + 1);
    EXPECT_EQ(state.phase, JsonArrayState::Phase::between);
    auto rest = scan_json_array_with(k, text.data() + first.consumed, text.size() - first.consumed, 5, state);
    EXPECT_EQ(rest.elements, 1u);
    EXPECT_EQ(first.consumed + rest.last_start, text.find("\"b\""));
    EXPECT_EQ(state.phase, JsonArrayState::Phase::after);
  }
}

// Heavy on the bytes that matter, with runs of plain text so that blocks differ in shape.
std::string random_json(std::mt19937_64& rng, std::size_t length) {
  // Doubled entries make quotes, backslashes and commas twice as likely as the others: 2 in 16
  // against 1 in 16.
  static const char alphabet[] = {'"', '"', '\\', '\\', '{', '}', '[', ']', ',', ',', ' ', '\n', '\t', 'a', ':', '1'};
  std::string s = rng() % 4 ? "[" : "";
  while (s.size() < length) {
    if (rng() % 10 == 0) {
      s.append(rng() % 90, rng() % 2 ? 'x' : ' ');
    } else if (rng() % 40 == 0) {
      s.append(rng() % 12, '\\');  // runs of backslashes of either parity
    } else {
      s.push_back(alphabet[rng() % sizeof alphabet]);
    }
  }
  // A run can overshoot `length`, and for length 0 the opening bracket is already too much, so the
  // text is cut to the exact size.
  s.resize(length);
  return s;
}

// Arrays of records as files hold them, with quoted commas, escapes and nesting.
std::string record_array(std::mt19937_64& rng, int records) {
  std::string s = "[";
  for (int i = 0; i < records; ++i) {
    s += i ? (rng() % 3 ? "," : ",\n  ") : "";
    s += "{\"id\":" + std::to_string(rng() % 100000) + ",\"note\":\"";
    if (rng() % 3 == 0) s += "Smith, \\\"Jr\\\" ]}" + std::string(rng() % 80, 'v');
    // Adds 1 to 5 backslashes. The `x` that follows takes the escape of an odd run, so the quote
    // after it still closes the string and the record count holds.
    if (rng() % 5 == 0) s += std::string(1 + rng() % 4, '\\') + std::string(rng() % 2 ? "\\" : "");
    s += "x\",\"tags\":[" + std::string(rng() % 2 ? "1,2" : "{\"k\":[]}") + "]}";
  }
  return s + "]\n";
}

TEST(JsonArrayScan, VectorMatchesScalarOnRandomInputs) {
  std::mt19937_64 rng(20261216);
  for (int round = 0; round < 4000; ++round) {
    std::size_t length = rng() % 400;
    std::string text = random_json(rng, length);
    std::uint64_t want = 1 + rng() % 6;
    std::vector<std::size_t> cuts;
    // The length check keeps the modulo from dividing by zero; the sort below gives `walk` the
    // ascending order it needs.
    for (std::size_t n = rng() % 4; n > 0 && length > 0; --n) cuts.push_back(rng() % length);
    std::sort(cuts.begin(), cuts.end());
    Trace expected = walk(ScanKernel::scalar, text, want, cuts);
    for (auto k : vector_kernels())
      ASSERT_EQ(walk(k, text, want, cuts), expected) << scan_kernel_name(k) << " round " << round << ": " << text;
  }
}

TEST(JsonArrayScan, VectorMatchesScalarAtEveryBlockOffset) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 12; ++round) {
    std::string text = round % 2 ? random_json(rng, 64 * 3 + rng() % 64) : record_array(rng, 4);
    std::uint64_t want = 1 + rng() % 3;
    for (auto k : vector_kernels()) {
      for (std::size_t cut = 0; cut <= text.size(); ++cut)
        ASSERT_EQ(walk(k, text, want, {cut}), walk(ScanKernel::scalar, text, want, {cut}))
            << scan_kernel_name(k) << " round " << round << " cut " << cut;
      // The 64 spare bytes let shifts 0 to 63 fit and leave at least one filler byte after the
      // view, so a kernel that took bytes past the end into account could give a different trace.
      std::string shifted(64 + text.size(), '#');
      for (std::size_t shift = 0; shift < 64; ++shift) {
        std::copy(text.begin(), text.end(), shifted.begin() + static_cast<std::ptrdiff_t>(shift));
        std::string_view view(shifted.data() + shift, text.size());
        // The scalar side walks the unshifted text. Offsets are relative to the start of each
        // view, so the traces must still be equal.
        ASSERT_EQ(walk(k, view, want, {}), walk(ScanKernel::scalar, text, want, {}))
            << scan_kernel_name(k) << " round " << round << " shift " << shift;
      }
    }
  }
}

TEST(JsonArrayScan, RecordArraysCountEveryRecord) {
  std::mt19937_64 rng(3);
  for (int round = 0; round < 100; ++round) {
    std::string text = record_array(rng, 30);
    std::size_t cut = rng() % text.size();
    Trace expected = walk(ScanKernel::scalar, text, 1 + rng() % 4, {cut});
    EXPECT_EQ(expected.elements, 30u);
    EXPECT_EQ(expected.fault, JsonArrayFault::none);
    // The run length here differs from the scalar one above, so whole traces cannot be compared;
    // the total of elements does not depend on it.
    for (auto k : vector_kernels()) ASSERT_EQ(walk(k, text, 1 + round % 4, {cut}).elements, 30u) << scan_kernel_name(k);
  }
}

TEST(JsonArrayScan, DepthIsCountedAcrossBlocks) {
  // The limit falls in every position of a block, reached through opens spread over several blocks.
  for (std::size_t pad = 0; pad < 64; ++pad) {
    std::string text = "[" + std::string(pad, ' ');
    for (int i = 0; i < max_json_depth + 5; ++i) text += i % 3 ? "[" : "{\"k\":";
    for (auto k : all_kernels()) {
      // The cut at `pad + 7` falls after the outer bracket, the padding, `{"k":` and one `[`, so
      // three open levels must be carried into the second block.
      auto t = walk(k, text, UINT64_MAX, {pad + 7});
      EXPECT_EQ(t.fault, JsonArrayFault::too_deep) << scan_kernel_name(k) << " pad " << pad;
      EXPECT_EQ(t, walk(ScanKernel::scalar, text, UINT64_MAX, {pad + 7})) << scan_kernel_name(k) << " pad " << pad;
    }
  }
}

}  // namespace
}  // namespace orvelle
