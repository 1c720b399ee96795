#pragma once
// The kernels behind scan_records, one per instruction set, each in a file
// built with its own target flags.
#include "commands/table/io/record_scan.hpp"

namespace orvelle::commands::table::io::kernels {

ScanStep scan_scalar(const char *data, std::size_t size, std::uint64_t want, bool quoted, ScanState &state);
ScanStep scan_sse2(const char *data, std::size_t size, std::uint64_t want, bool quoted, ScanState &state);
ScanStep scan_avx2(const char *data, std::size_t size, std::uint64_t want, bool quoted, ScanState &state);

}  // namespace orvelle::commands::table::io::kernels
