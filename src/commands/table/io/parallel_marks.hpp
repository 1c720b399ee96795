#pragma once
// Marking a long stretch of a file on several cores at once. The stretch is cut into parts just past line
// feeds; every part after the first is walked on the guess that its first byte starts a record, which
// holds unless a quoted field spans that line feed. The parts are then joined in order, and a part whose
// guess proved wrong is walked again from the state the part before it left, so the marks always equal
// those of one walk from the start.
#include <cstdint>
#include <vector>

#include "lib/result.hpp"

namespace orvelle::commands::table::io {

struct ParallelMarks {
  std::vector<std::uint64_t> offsets;  // just past data records at + step, at + 2 * step, ... in order
  std::uint64_t lines = 0;             // line feeds between `from` and the last offset (0 without one)
};

// From `from`, where data record `at` starts (`at` a multiple of `step`), marks every `step`th record
// until record `n` or the end of [from, size), walking `parts` pieces of it at once. A record that ends
// without a line feed at the end of the file is left for the caller's own walk, as is anything past `size`.
Result<ParallelMarks> mark_in_parallel(int fd, std::uint64_t size, std::uint64_t from, std::uint64_t at,
                                       std::uint64_t n, std::uint64_t step, bool quoted, unsigned parts);

}  // namespace orvelle::commands::table::io
