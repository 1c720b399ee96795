// The baseline vector kernel of the JSON array scan: SSE2, which every x86-64 CPU has; the string state
// by shifts.
#include <emmintrin.h>

#include "commands/table/io/json_array_scan_blocks.hpp"
#include "commands/table/io/json_array_scan_kernels.hpp"
#include "commands/table/io/record_scan_blocks.hpp"

namespace orvelle::commands::table::io::kernels {
namespace {

inline std::uint64_t mask16(__m128i eq) { return static_cast<std::uint16_t>(_mm_movemask_epi8(eq)); }

struct ToJsonBitsSse2 {
  JsonBits operator()(const char* p) const {
    JsonBits b{};
    for (int k = 0; k < 4; ++k) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      // '[' and ']' differ from '{' and '}' in the 0x20 bit alone.
      __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
      __m128i white = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
      unsigned shift = 16 * k;
      b.quotes |= mask16(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))) << shift;
      b.backslashes |= mask16(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))) << shift;
      b.opens |= mask16(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{'))) << shift;
      b.closes |= mask16(_mm_cmpeq_epi8(folded, _mm_set1_epi8('}'))) << shift;
      b.commas |= mask16(_mm_cmpeq_epi8(v, _mm_set1_epi8(','))) << shift;
      b.white |= mask16(white) << shift;
    }
    return b;
  }
};

}  // namespace

JsonArrayStep json_sse2(const char* data, std::size_t size, std::uint64_t want, JsonArrayState& state) {
  return scan_json_blocks(data, size, want, state, ToJsonBitsSse2{}, PrefixXorShifts{});
}

}  // namespace orvelle::commands::table::io::kernels
