#pragma once
// The 64-byte step shared by the vector kernels of the JSON array scan. Each kernel file includes it and
// is built with its own target flags, so everything here has internal linkage.
#include <cstring>

#include "commands/table/io/json_array_scan.hpp"

namespace orvelle::commands::table::io::kernels {
namespace {

// One block's bytes as bits (bit i = byte i).
struct JsonBits {
  std::uint64_t quotes;
  std::uint64_t backslashes;
  std::uint64_t opens;   // { and [
  std::uint64_t closes;  // } and ]
  std::uint64_t commas;
  std::uint64_t white;  // space, tab, line feed, carriage return
};

inline std::uint64_t at_or_past(unsigned i) { return i >= 64 ? 0 : ~0ull << i; }

// The bytes that follow an escaping backslash, given whether the block's first byte does: a run of
// backslashes escapes every other byte from its start, so an odd run escapes the byte after it. The
// carry-out is whether the byte after the block's last is escaped.
inline std::uint64_t escaped_bytes(std::uint64_t backslashes, bool& carry, unsigned length) {
  constexpr std::uint64_t odd = 0xAAAAAAAAAAAAAAAAull;
  std::uint64_t first = carry ? 1 : 0;
  std::uint64_t potential = backslashes & ~first;  // an escaped backslash escapes nothing
  // Subtracting each run's start from the odd bits flips the runs that start on an even byte, which lines
  // the escapes of every run up with the bits XORed back in.
  std::uint64_t codes = (((potential << 1) | odd) - potential) ^ odd;
  std::uint64_t escaped = codes ^ (backslashes | first);
  std::uint64_t escapes = codes & backslashes;
  carry = (escapes >> (length - 1)) & 1;
  return escaped;
}

template <class ToBits, class PrefixXor>
inline JsonArrayStep scan_json_blocks(const char* data, std::size_t size, std::uint64_t want, JsonArrayState& state,
                                      ToBits to_bits, PrefixXor prefix_xor) {
  using Phase = JsonArrayState::Phase;
  JsonArrayStep out;
  if (want == 0) return out;
  Phase phase = state.phase;
  std::uint32_t depth = state.depth;
  bool escape_carry = state.escaped;
  std::uint64_t flip = state.in_string ? ~0ull : 0;
  std::uint64_t elements = 0;
  alignas(64) char tail[64];
  for (std::size_t base = 0; base < size; base += 64) {
    JsonBits b;
    unsigned length = 64;
    if (base + 64 <= size) {
      b = to_bits(data + base);
    } else {
      length = static_cast<unsigned>(size - base);
      std::memset(tail, ' ', sizeof tail);  // white space past the end changes nothing
      std::memcpy(tail, data + base, length);
      b = to_bits(tail);
    }
    std::uint64_t escaped = escaped_bytes(b.backslashes, escape_carry, length);
    std::uint64_t inside = prefix_xor(b.quotes & ~escaped) ^ flip;
    flip = static_cast<std::uint64_t>(static_cast<std::int64_t>(inside) >> 63);
    std::uint64_t outside = ~inside;
    std::uint64_t nests = (b.opens | b.closes) & outside;
    std::uint64_t ends = nests | (b.commas & outside);
    std::uint64_t solid = ~b.white;
    unsigned i = 0;  // the next byte of the block to look at
    for (;;) {
      if (phase == Phase::element) {
        std::uint64_t next = (depth == 0 ? ends : nests) & at_or_past(i);
        if (next == 0) break;
        unsigned p = static_cast<unsigned>(__builtin_ctzll(next));
        std::uint64_t bit = 1ull << p;
        i = p + 1;
        if (b.opens & bit) {
          if (++depth >= static_cast<std::uint32_t>(max_json_depth)) {
            out.consumed = base + p;
            out.elements = elements;
            out.fault = JsonArrayFault::too_deep;
            return out;
          }
          continue;
        }
        if (depth > 0) {  // a closing bracket within the element
          --depth;
          continue;
        }
        phase = b.commas & bit ? Phase::between : Phase::after;
        if (++elements == want) {
          out.consumed = base + i;
          out.elements = elements;
          // Just past a comma or bracket outside strings: no string open, no escape pending.
          state = JsonArrayState{phase, false, false, 0};
          return out;
        }
        continue;
      }
      std::uint64_t next = solid & at_or_past(i);
      if (next == 0) break;
      unsigned p = static_cast<unsigned>(__builtin_ctzll(next));
      char c = (base + 64 <= size ? data + base : tail)[p];
      if (phase == Phase::before) {
        if (c != '[') {
          out.consumed = base + p;
          out.elements = elements;
          out.fault = JsonArrayFault::not_an_array;
          return out;
        }
        phase = Phase::between;
        i = p + 1;
      } else if (phase == Phase::after) {
        out.consumed = base + p;
        out.elements = elements;
        out.fault = JsonArrayFault::text_after_end;
        return out;
      } else if (c == ']') {
        phase = Phase::after;
        i = p + 1;
      } else {
        phase = Phase::element;  // this byte begins an element and is looked at again as its first
        depth = 0;
        out.last_start = base + p;
        i = p;
      }
    }
  }
  state.phase = phase;
  state.depth = depth;
  state.escaped = escape_carry;
  state.in_string = flip != 0;
  out.consumed = size;
  out.elements = elements;
  return out;
}

}  // namespace
}  // namespace orvelle::commands::table::io::kernels
