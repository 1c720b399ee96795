// The AVX2 kernel of the JSON array scan, for CPUs that have AVX2 and carry-less multiply: two 32-byte
// compares per block, and the string state as one carry-less multiply by all ones.
#include <immintrin.h>
#include <wmmintrin.h>

#include "commands/table/io/json_array_scan_blocks.hpp"
#include "commands/table/io/json_array_scan_kernels.hpp"

namespace orvelle::commands::table::io::kernels {
namespace {

inline std::uint64_t mask32(__m256i eq) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(eq)); }

struct ToJsonBitsAvx2 {
  JsonBits operator()(const char* p) const {
    JsonBits b{};
    for (int k = 0; k < 2; ++k) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
      // '[' and ']' differ from '{' and '}' in the 0x20 bit alone.
      __m256i folded = _mm256_or_si256(v, _mm256_set1_epi8(0x20));
      __m256i white = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t'))),
          _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))));
      unsigned shift = 32 * k;
      b.quotes |= mask32(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'))) << shift;
      b.backslashes |= mask32(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))) << shift;
      b.opens |= mask32(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8('{'))) << shift;
      b.closes |= mask32(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8('}'))) << shift;
      b.commas |= mask32(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(','))) << shift;
      b.white |= mask32(white) << shift;
    }
    return b;
  }
};

struct PrefixXorClmulJson {
  std::uint64_t operator()(std::uint64_t x) const {
    __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }
};

}  // namespace

JsonArrayStep json_avx2(const char* data, std::size_t size, std::uint64_t want, JsonArrayState& state) {
  return scan_json_blocks(data, size, want, state, ToJsonBitsAvx2{}, PrefixXorClmulJson{});
}

}  // namespace orvelle::commands::table::io::kernels
