/*
 * Routes a JSON array scan to a kernel, either the one the caller names or one picked for this
 * CPU.
 */
#include "commands/table/io/json_array_scan.hpp"

#include "commands/table/io/json_array_scan_kernels.hpp"

namespace orvelle::commands::table::io {

JsonArrayStep scan_json_array_with(ScanKernel kernel, const char* data, std::size_t size, std::uint64_t want,
                                   JsonArrayState& state) {
  switch (kernel) {
    case ScanKernel::scalar:
      return kernels::json_scalar(data, size, want, state);
    case ScanKernel::sse2:
      return kernels::json_sse2(data, size, want, state);
    case ScanKernel::avx2:
      return kernels::json_avx2(data, size, want, state);
  }
  // Reached when `kernel` matches no case above.
  return kernels::json_scalar(data, size, want, state);
}

JsonArrayStep scan_json_array(const char* data, std::size_t size, std::uint64_t want, JsonArrayState& state) {
  // Picked once, on the first call, and kept for later ones; any answer but avx2 selects SSE2.
  static const auto kernel = best_scan_kernel() == ScanKernel::avx2 ? kernels::json_avx2 : kernels::json_sse2;
  return kernel(data, size, want, state);
}

}  // namespace orvelle::commands::table::io
