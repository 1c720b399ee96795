#pragma once
// The vector scan kernels this CPU runs: the scanner tests hold each against the scalar walk.
#include "commands/table/io/record_scan.hpp"

#include <vector>

namespace orvelle::testing {

inline std::vector<commands::table::io::ScanKernel> vector_kernels() {
  using commands::table::io::ScanKernel;
  std::vector<ScanKernel> out;
  for (auto k : {ScanKernel::sse2, ScanKernel::avx2})
    if (commands::table::io::scan_kernel_supported(k)) out.push_back(k);
  return out;
}

}  // namespace orvelle::testing
