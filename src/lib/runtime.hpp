#pragma once
// The async runtime: coroutines on an io_context served by a few threads, plus a blocking pool for file
// and engine work. Waits are timers, never sleeps, so any number of commands may wait at once.
#include <chrono>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include <asio.hpp>

namespace orvelle {

class Runtime {
 public:
  explicit Runtime(unsigned async_threads = 2, unsigned blocking_threads = 4);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }

  // Runs `f` as one job on the blocking pool and resumes the awaiting coroutine with its value.
  //
  // GCC 12 destroys a capturing lambda twice when the closure is a temporary inside a co_await
  // expression. Always name the lambda first: `auto job = [..] {..}; co_await run_blocking(std::move(job));`
  template <class F, class R = std::invoke_result_t<F>>
  asio::awaitable<R> run_blocking(F f) {
    std::optional<R> out;
    auto body = [&]() -> asio::awaitable<void> {
      out.emplace(f());
      co_return;
    };
    co_await asio::co_spawn(blocking_, std::move(body), asio::use_awaitable);
    co_return std::move(*out);
  }

  // Runs `f` on the blocking pool without anyone waiting for it.
  template <class F>
  void post_blocking(F f) {
    asio::post(blocking_, std::move(f));
  }

  // Stops accepting work and joins every thread.
  void shutdown();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
};

// Suspends the calling coroutine for `d` without holding a thread.
asio::awaitable<void> sleep_for(std::chrono::milliseconds d);

}  // namespace orvelle
