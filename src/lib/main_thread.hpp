#pragma once
// Runs a function on the shell's main thread and resumes the awaiting coroutine with its value; the
// coroutine's thread is never blocked while the main thread works.
#include <memory>
#include <optional>
#include <type_traits>

#include <asio.hpp>

#include "lib/shell/shell.hpp"

namespace orvelle {

template <class F, class R = std::invoke_result_t<F>>
asio::awaitable<R> on_main(shell::Shell& shell, F f) {
  auto initiation = [&shell, &f](auto handler) {
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    shell.post([shared, &f] {
      std::optional<R> value;
      value.emplace(f());
      auto ex = asio::get_associated_executor(*shared);
      asio::post(ex, [shared, value = std::move(value)]() mutable { (*shared)(std::move(value)); });
    });
  };
  std::optional<R> value =
      co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::optional<R>)>(std::move(initiation),
                                                                                          asio::use_awaitable);
  co_return std::move(*value);
}

}  // namespace orvelle
