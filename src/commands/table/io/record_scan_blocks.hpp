#pragma once
// The 64-byte step shared by the vector kernels. Each kernel file includes it
// and is built with its own target flags, so everything here has internal
// linkage: one kernel's copy can never stand in for another's.
#include <cstring>

#include "commands/table/io/record_scan.hpp"

namespace orvelle::commands::table::io::kernels {
namespace {

// One block's bytes as bits (bit i = byte i): quotes, line feeds and bytes
// other than white space.
struct BlockBits {
  std::uint64_t quotes;
  std::uint64_t feeds;
  std::uint64_t solid;
};

inline std::uint64_t below(unsigned i) { return i >= 64 ? ~0ull : (1ull << i) - 1; }

// Non-blank record ends among `ends`: a record is non-blank when a solid byte
// lies between the previous end (or the block's start, with the state carried
// in) and its own end.
inline std::uint64_t nonblank_ends(std::uint64_t ends, std::uint64_t solid, bool carried) {
  // Usually the byte before each line feed is solid, which settles every end at
  // once.
  std::uint64_t settled = (solid << 1) | (carried ? 1 : 0);
  if ((ends & ~settled) == 0) return ends;
  std::uint64_t good = 0;
  std::uint64_t done = 0;  // bits up to and including the previous end
  bool first = true;
  for (std::uint64_t rest = ends; rest; rest &= rest - 1) {
    unsigned i = static_cast<unsigned>(__builtin_ctzll(rest));
    std::uint64_t span = below(i) & ~done;
    if ((solid & span) || (first && carried)) good |= 1ull << i;
    done = below(i + 1);
    first = false;
  }
  return good;
}

// The whole scan: full blocks, then the tail copied into a zeroed block with
// its bits past the end cleared. The state lives in locals for the loop;
// `ToBits` and `PrefixXor` are function objects so that both are inlined into
// it.
template <class ToBits, class PrefixXor>
inline ScanStep scan_blocks(const char *data, std::size_t size, std::uint64_t want, bool quoted, ScanState &state,
                            ToBits to_bits, PrefixXor prefix_xor) {
  ScanStep out;
  if (want == 0) return out;
  std::uint64_t left = want;
  std::uint64_t records = 0;
  std::uint64_t lines = 0;
  std::uint64_t flip = state.in_quotes ? ~0ull : 0;  // all ones while inside quotes
  bool nonblank = state.nonblank;
  std::uint64_t keep_quotes = quoted ? ~0ull : 0;
  alignas(64) char tail[64];
  for (std::size_t i = 0; i < size; i += 64) {
    BlockBits b;
    if (i + 64 <= size) {
      b = to_bits(data + i);
    } else {
      std::size_t len = size - i;
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, data + i, len);
      b = to_bits(tail);
      std::uint64_t keep = below(static_cast<unsigned>(len));
      b = {b.quotes & keep, b.feeds & keep, b.solid & keep};
    }
    // Bit i of `inside` is set when byte i is inside quotes (an opening quote
    // counts as inside, a closing one as outside); the state carried in flips
    // the whole block. Past a tail's end nothing changes, so the top bit is the
    // state after the block either way.
    std::uint64_t inside = prefix_xor(b.quotes & keep_quotes) ^ flip;
    flip = static_cast<std::uint64_t>(static_cast<std::int64_t>(inside) >> 63);
    std::uint64_t ends = b.feeds & ~inside;
    if (ends == 0) {
      nonblank |= b.solid != 0;
      lines += static_cast<std::uint64_t>(__builtin_popcountll(b.feeds));
      continue;
    }
    std::uint64_t good = nonblank_ends(ends, b.solid, nonblank);
    auto found = static_cast<std::uint64_t>(__builtin_popcountll(good));
    if (found >= left) {
      for (std::uint64_t k = 1; k < left; ++k) good &= good - 1;
      unsigned at = static_cast<unsigned>(__builtin_ctzll(good));
      out.records = records + left;
      out.lines = lines + static_cast<std::uint64_t>(__builtin_popcountll(b.feeds & below(at + 1)));
      out.consumed = i + at + 1;
      state = ScanState{};
      return out;
    }
    left -= found;
    records += found;
    lines += static_cast<std::uint64_t>(__builtin_popcountll(b.feeds));
    unsigned last = 63 - static_cast<unsigned>(__builtin_clzll(ends));
    nonblank = (b.solid & ~below(last + 1)) != 0;
  }
  state.in_quotes = flip != 0;
  state.nonblank = nonblank;
  out.records = records;
  out.lines = lines;
  out.consumed = size;
  return out;
}

// Prefix XOR by shifts: bit i becomes the XOR of bits 0..i.
struct PrefixXorShifts {
  std::uint64_t operator()(std::uint64_t x) const {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
  }
};

}  // namespace
}  // namespace orvelle::commands::table::io::kernels
