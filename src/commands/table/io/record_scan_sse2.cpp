// The baseline vector kernel: SSE2, which every x86-64 CPU has; the quote state
// by shifts.
#include <emmintrin.h>

#include "commands/table/io/record_scan_blocks.hpp"
#include "commands/table/io/record_scan_kernels.hpp"

namespace orvelle::commands::table::io::kernels {
namespace {

inline std::uint64_t bits16(__m128i v, char c) {
  // Widened to 64 bits because the caller shifts the mask by up to 48.
  return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

struct ToBitsSse2 {
  BlockBits operator()(const char *p) const {
    std::uint64_t quotes = 0, feeds = 0, white = 0;
    // Byte j of load k becomes bit 16 * k + j: a line feed at byte 35 is found by load 2 as bit 3
    // and lands on bit 35.
    for (int k = 0; k < 4; ++k) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
      quotes |= bits16(v, '"') << (16 * k);
      std::uint64_t lf = bits16(v, '\n');
      feeds |= lf << (16 * k);
      __m128i ws =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
      white |= (static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(ws))) | lf) << (16 * k);
    }
    // Everything but the four white bytes is solid, quotes and zero bytes included, which is why
    // scan_blocks clears the bits past the end of its zero-padded tail.
    return {quotes, feeds, ~white};
  }
};

}  // namespace

ScanStep scan_sse2(const char *data, std::size_t size, std::uint64_t want, bool quoted, ScanState &state) {
  return scan_blocks(data, size, want, quoted, state, ToBitsSse2{}, PrefixXorShifts{});
}

}  // namespace orvelle::commands::table::io::kernels
