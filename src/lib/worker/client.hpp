#pragma once
// The app's side of a worker process. Requests carry ids and several may be in flight; a reader thread
// hands each answer to the coroutine waiting for it. The worker starts with the first request and again
// with the first request after it ended, so a crash or a kill costs the requests it was running, never
// the app: when one request was running it fails with the worker's end in words; requests that were
// running beside others are run again once, one at a time, so only the one that ends the worker again
// fails.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "lib/worker/child_process.hpp"

namespace orvelle::worker {

using json = nlohmann::ordered_json;

struct ClientOptions {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::string name = "the worker";  // as messages name it: "the table engine stopped ..."
  std::string failure_prefix;       // before the texts of failures that are the worker's, not the request's
};

class Client {
 public:
  explicit Client(ClientOptions options);
  ~Client();  // ends the worker; requests still waiting are dropped with the runtime
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Runs `op` with `args` in the worker: its value or its error text. When the awaiting operation is
  // cancelled (its caller has gone) the worker is asked to stop the request and the call answers at once.
  asio::awaitable<Result<json>> call(std::string op, json args);

  // Starts the worker now unless it runs (a failure to start is left to the next request to report).
  void start_worker();
  // Ends the running worker now, if there is one, and returns once its end has been handled (the requests
  // it ran have answered); the next request starts another.
  void stop_worker();
  // The running worker's process id; 0 when none runs.
  long worker_id();

 private:
  using Completion = std::function<void(Result<json>)>;
  struct Live;
  struct Pending {
    Completion complete;
    std::string frame;  // the request as sent, to send again
    std::uint64_t generation = 0;
    int attempts = 1;
  };

  void start(std::uint64_t id, std::string frame, Completion complete);
  void cancel(std::uint64_t id);
  Result<std::shared_ptr<Live>> live_locked();
  void read_loop(std::shared_ptr<Live> live);
  void on_answer(const json& message);
  void on_end(const std::shared_ptr<Live>& live, const std::string& how);
  // Sends the next request waiting to run again, when none is running again now. Called with the lock.
  void next_retry_locked(std::vector<std::pair<Completion, std::string>>& failures);
  static void send(const std::shared_ptr<Live>& live, const std::string& frame);

  ClientOptions options_;
  std::atomic<std::uint64_t> next_id_{1};
  std::mutex mutex_;  // everything below; never held while completing a request
  std::condition_variable ended_;  // a worker's end has been handled
  std::shared_ptr<Live> live_;
  std::uint64_t generation_ = 0;
  std::map<std::uint64_t, Pending> pending_;
  std::deque<std::uint64_t> retries_;
  std::uint64_t retrying_ = 0;
  struct Reader {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Reader> readers_;
  bool closing_ = false;
};

}  // namespace orvelle::worker
