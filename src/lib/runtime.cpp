/*
 * Starts and joins the threads that run the io_context, and offers a timer wait for coroutines.
 */
#include "lib/runtime.hpp"

namespace orvelle {

Runtime::Runtime(unsigned async_threads, unsigned blocking_threads)
    : guard_(asio::make_work_guard(io_)), blocking_(blocking_threads) {
  for (unsigned i = 0; i < async_threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  guard_.reset();
  // Handlers still queued are abandoned, so run() returns even while timers are pending.
  io_.stop();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
  blocking_.join();
}

asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace orvelle
