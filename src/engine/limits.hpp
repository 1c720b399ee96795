#pragma once
// Bounds on what one engine database may take from the machine, so a runaway query (a huge cross join,
// a giant string, thousands of chained CTEs) ends with an error instead of eating memory, disk and cores.
#include <cstdint>

#include "lib/result.hpp"

namespace orvelle::engine {

struct Limits {
  std::uint64_t memory_bytes = 0;  // the engine's memory limit, per database
  std::uint64_t spill_bytes = 0;   // what it may write to its private temporary folder
  unsigned threads = 1;            // worker threads, per database

  bool operator==(const Limits&) const = default;
};

// A quarter of the machine's memory, at most 4 GiB; four times that on disk; up to 4 threads.
Limits default_limits();

// The defaults with the user's settings over them: `memory_mb` (the memory limit in MiB; spill follows
// at four times it) and `threads`, each absent (null) or a whole number in range. Anything else is
// refused with its reason, so a mistyped setting is reported instead of silently ignored.
inline constexpr const char* memory_setting = "ORVELLE_ENGINE_MEMORY_MB";
inline constexpr const char* threads_setting = "ORVELLE_ENGINE_THREADS";
Result<Limits> limits_with_settings(Limits base, const char* memory_mb, const char* threads);

// Applies to every database opened afterwards. Safe from any thread.
void set_limits(const Limits& limits);
Limits current_limits();

}  // namespace orvelle::engine
