#pragma once
// The kernels behind scan_json_array, one per instruction set, each in a file built with its own target
// flags.
#include "commands/table/io/json_array_scan.hpp"

namespace orvelle::commands::table::io::kernels {

JsonArrayStep json_scalar(const char* data, std::size_t size, std::uint64_t want, JsonArrayState& state);
JsonArrayStep json_sse2(const char* data, std::size_t size, std::uint64_t want, JsonArrayState& state);
JsonArrayStep json_avx2(const char* data, std::size_t size, std::uint64_t want, JsonArrayState& state);

}  // namespace orvelle::commands::table::io::kernels
