#pragma once
// The command table: commands registered by exact name, each synchronous (run inline on the caller's
// thread, the main thread in the application) or asynchronous (a coroutine on the runtime).
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio.hpp>

#include "lib/command/args.hpp"
#include "lib/result.hpp"
#include "lib/runtime.hpp"

namespace orvelle::command {

using Reply = Result<json>;
using Done = std::function<void(Reply)>;

// Who is calling: the web view the message came from. Headless callers have no view.
struct Caller {
  std::string view_label;
};

// Stops a running asynchronous call whose caller has gone (a closed dialog, an abandoned page request):
// the wait it is in ends with an error, and work it runs elsewhere (the table engine's) is asked to stop;
// `done` still answers, with an error. Safe from any thread; a cancel before the call starts is kept.
class Cancel : public std::enable_shared_from_this<Cancel> {
 public:
  void cancel();

 private:
  friend class Dispatcher;
  void attach(asio::strand<asio::io_context::executor_type> strand);
  std::mutex mutex_;
  std::optional<asio::strand<asio::io_context::executor_type>> strand_;  // where the call runs
  asio::cancellation_signal signal_;  // emitted on the call's strand only
  bool requested_ = false;
};

using SyncHandler = std::function<Reply(const Args&, const Caller&)>;
using AsyncHandler = std::function<asio::awaitable<Reply>(Args, Caller)>;

class Dispatcher {
 public:
  explicit Dispatcher(Runtime& runtime) : runtime_(runtime) {}

  void add_sync(std::string name, SyncHandler handler);
  void add_async(std::string name, AsyncHandler handler);
  bool has(std::string_view name) const;
  bool is_sync(std::string_view name) const;
  // Every registered name, sorted.
  std::vector<std::string> names() const;

  // Runs one call; `done` is called exactly once, inline for synchronous commands and from a runtime
  // thread for asynchronous ones. Argument errors and unexpected failures become the call's error text.
  // With `cancel`, an asynchronous call can be stopped while it runs (see Cancel).
  void call(std::string_view name, json args, Caller caller, Done done, std::shared_ptr<Cancel> cancel = nullptr);

 private:
  struct Entry {
    SyncHandler sync;
    AsyncHandler async;
  };
  Runtime& runtime_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace orvelle::command
