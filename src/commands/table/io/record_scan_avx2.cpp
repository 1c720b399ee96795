// The AVX2 kernel, for CPUs that have AVX2 and carry-less multiply: two 32-byte
// compares per block, and the quote state as one carry-less multiply by all
// ones (the prefix XOR in a single instruction).
#include <immintrin.h>
#include <wmmintrin.h>

#include "commands/table/io/record_scan_blocks.hpp"
#include "commands/table/io/record_scan_kernels.hpp"

namespace orvelle::commands::table::io::kernels {
namespace {

inline std::uint64_t bits32(__m256i eq) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(eq)); }

struct ToBitsAvx2 {
  BlockBits operator()(const char *p) const {
    std::uint64_t quotes = 0, feeds = 0, white = 0;
    for (int k = 0; k < 2; ++k) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * k));
      __m256i lf = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'));
      quotes |= bits32(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'))) << (32 * k);
      feeds |= bits32(lf) << (32 * k);
      __m256i ws = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t'))),
          _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')), lf));
      white |= bits32(ws) << (32 * k);
    }
    return {quotes, feeds, ~white};
  }
};

struct PrefixXorClmul {
  std::uint64_t operator()(std::uint64_t x) const {
    __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }
};

}  // namespace

ScanStep scan_avx2(const char *data, std::size_t size, std::uint64_t want, bool quoted, ScanState &state) {
  return scan_blocks(data, size, want, quoted, state, ToBitsAvx2{}, PrefixXorClmul{});
}

}  // namespace orvelle::commands::table::io::kernels
