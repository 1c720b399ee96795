/*
 * Chooses at run time which kernel scans a buffer for records and forwards the call to it. The CPU
 * is probed once and the answer kept in function-local statics, whose initialisation is
 * thread-safe. Callers either take the best kernel through scan_records or name one through
 * scan_records_with.
 */
#include "commands/table/io/record_scan.hpp"

#include "commands/table/io/record_scan_kernels.hpp"

namespace orvelle::commands::table::io {
namespace {

bool cpu_has_avx2() {
  __builtin_cpu_init();
  // All four features are required together; a CPU lacking any one of them gets the SSE2 kernel.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("popcnt") &&
         __builtin_cpu_supports("bmi");
}

}  // namespace

bool scan_kernel_supported(ScanKernel kernel) {
  static const bool avx2 = cpu_has_avx2();
  // Only AVX2 depends on the probe, since SSE2 belongs to the x86-64 baseline and scalar code
  // needs no extension.
  return kernel != ScanKernel::avx2 || avx2;
}

ScanKernel best_scan_kernel() {
  static const ScanKernel best = scan_kernel_supported(ScanKernel::avx2) ? ScanKernel::avx2 : ScanKernel::sse2;
  return best;
}

const char *scan_kernel_name(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::scalar:
      return "scalar";
    case ScanKernel::sse2:
      return "sse2";
    case ScanKernel::avx2:
      return "avx2";
  }
  return "?";
}

ScanStep scan_records_with(ScanKernel kernel, const char *data, std::size_t size, std::uint64_t want, bool quoted,
                           ScanState &state) {
  // Support is not checked here, so a caller naming avx2 must first ask scan_kernel_supported.
  switch (kernel) {
    case ScanKernel::scalar:
      return kernels::scan_scalar(data, size, want, quoted, state);
    case ScanKernel::sse2:
      return kernels::scan_sse2(data, size, want, quoted, state);
    case ScanKernel::avx2:
      return kernels::scan_avx2(data, size, want, quoted, state);
  }
  return kernels::scan_scalar(data, size, want, quoted, state);
}

ScanStep scan_records(const char *data, std::size_t size, std::uint64_t want, bool quoted, ScanState &state) {
  // Chosen once; the call through a pointer costs nothing next to a block of a
  // megabyte.
  static const auto kernel = best_scan_kernel() == ScanKernel::avx2 ? kernels::scan_avx2 : kernels::scan_sse2;
  return kernel(data, size, want, quoted, state);
}

}  // namespace orvelle::commands::table::io
