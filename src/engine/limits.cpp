/*
 * Works out how much memory, spill space and how many threads an engine database may take, and
 * holds the current choice for the process. default_limits sizes them from the machine,
 * limits_with_settings lays two text settings over a base without storing the outcome, and
 * set_limits and current_limits exchange copies of the stored value under one mutex.
 */
#include "engine/limits.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace orvelle::engine {
namespace {

std::mutex mutex;
// Returns a reference to the shared value, so the caller must hold `mutex` for as long as it uses
// it.
Limits& active() {
  static Limits limits = default_limits();
  return limits;
}

// A whole number within [low, high], or the reason it is not.
Result<std::uint64_t> whole_number(const char* name, std::string_view text, std::uint64_t low, std::uint64_t high) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit, so the end check refuses "512MB";
  // "-1" fails for an unsigned value, and overflow shows in ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return fail(std::string(name) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                ", not \"" + std::string(text) + "\"");
  return value;
}

}  // namespace

Result<Limits> limits_with_settings(Limits base, const char* memory_mb, const char* threads) {
  if (memory_mb) {
    // Below 256 MiB the CSV reader alone does not fit; 1 TiB is far above any machine it runs on.
    auto mb = whole_number(memory_setting, memory_mb, 256, 1u << 20);
    if (!mb) return fail(mb.error());
    // The shift turns MiB into bytes: 512 becomes 536870912, with 2 GiB of spill.
    base.memory_bytes = *mb << 20;
    base.spill_bytes = base.memory_bytes * 4;
  }
  if (threads) {
    auto n = whole_number(threads_setting, threads, 1, 256);
    if (!n) return fail(n.error());
    base.threads = static_cast<unsigned>(*n);
  }
  return base;
}

Limits default_limits() {
  constexpr std::uint64_t cap = 4ull << 30;
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGE_SIZE);
  std::uint64_t ram = pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) : 0;
  Limits l;
  // 8 GiB of memory gives 2 GiB, 32 GiB is held to 4 GiB, and 512 MiB is raised to 256 MiB. When
  // sysconf cannot tell, the limit is 1 GiB.
  l.memory_bytes = ram ? std::clamp<std::uint64_t>(ram / 4, 256ull << 20, cap) : 1ull << 30;
  l.spill_bytes = l.memory_bytes * 4;
  // hardware_concurrency may answer 0 when the count is unknown; the clamp makes that one thread.
  l.threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  return l;
}

void set_limits(const Limits& limits) {
  std::lock_guard lock(mutex);
  active() = limits;
}

Limits current_limits() {
  std::lock_guard lock(mutex);
  return active();
}

}  // namespace orvelle::engine
