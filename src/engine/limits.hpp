#pragma once
// Bounds on what one engine database may take from the machine, so a runaway query (a huge cross join,
// a giant string, thousands of chained CTEs) ends with an error instead of eating memory, disk and cores.
#include <cstdint>

namespace orvelle::engine {

struct Limits {
  std::uint64_t memory_bytes = 0;  // the engine's memory limit, per database
  std::uint64_t spill_bytes = 0;   // what it may write to its private temporary folder
  unsigned threads = 1;            // worker threads, per database

  bool operator==(const Limits&) const = default;
};

// A quarter of the machine's memory, at most 4 GiB; four times that on disk; up to 4 threads.
Limits default_limits();

// Applies to every database opened afterwards. Safe from any thread.
void set_limits(const Limits& limits);
Limits current_limits();

}  // namespace orvelle::engine
