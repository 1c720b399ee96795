#pragma once
// Finding where records end in a block of bytes, at the speed of a plain line
// count. A record ends at a line feed outside double quotes (or at every line
// feed when quotes mean nothing, as in line-delimited JSON); a record of white
// space only (space, tab, CR, LF) is blank and not counted. The vector kernels
// keep the quote state of a 64-byte block as the prefix XOR of its quote bits;
// the scalar walk is the reference they are tested against.
#include <cstddef>
#include <cstdint>

namespace orvelle::commands::table::io {

// Where a scan stands between two blocks of the same file.
struct ScanState {
  bool in_quotes = false;  // inside a double-quoted field
  bool nonblank = false;   // the record begun so far holds a byte other than white space
};

struct ScanStep {
  std::size_t consumed = 0;   // bytes passed: just past the line feed of the last
                              // record wanted, or all
  std::uint64_t records = 0;  // non-blank records ended within those bytes
  std::uint64_t lines = 0;    // line feeds within those bytes
};

enum class ScanKernel { scalar, sse2, avx2 };

// Scans `data` until `want` non-blank records have ended or the bytes run out.
// `quoted` false makes every line feed a record end. `state` carries over to
// the next block of the same file; after a stop at a record end it is fresh
// again. At the end of a file, a non-blank `state` is one more (last) record.
ScanStep scan_records(const char *data, std::size_t size, std::uint64_t want, bool quoted, ScanState &state);

// The same with a given kernel, which the CPU must support.
ScanStep scan_records_with(ScanKernel kernel, const char *data, std::size_t size, std::uint64_t want, bool quoted,
                           ScanState &state);

// The fastest kernel this CPU runs (chosen once), and whether it runs a given
// one.
ScanKernel best_scan_kernel();
bool scan_kernel_supported(ScanKernel kernel);
const char *scan_kernel_name(ScanKernel kernel);

}  // namespace orvelle::commands::table::io
