#include "engine/limits.hpp"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace orvelle::engine {
namespace {

std::mutex mutex;
Limits& active() {
  static Limits limits = default_limits();
  return limits;
}

}  // namespace

Limits default_limits() {
  constexpr std::uint64_t cap = 4ull << 30;
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGE_SIZE);
  std::uint64_t ram = pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) : 0;
  Limits l;
  l.memory_bytes = ram ? std::clamp<std::uint64_t>(ram / 4, 256ull << 20, cap) : 1ull << 30;
  l.spill_bytes = l.memory_bytes * 4;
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
