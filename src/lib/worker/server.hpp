#pragma once
// The worker's side: reads requests from its stream, runs each on a small pool of threads and writes
// each answer back whole, in whatever order they finish. Log records go back to the app as messages.
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/result.hpp"
#include "lib/worker/child_process.hpp"

namespace orvelle::worker {

using json = nlohmann::ordered_json;

// The app's request to stop one running request. What stopping means is the request's own business: it
// registers how with on_cancel.
class Cancellation {
 public:
  // Runs `stop` on cancel(), or at once when the request is already cancelled.
  void on_cancel(std::function<void()> stop);
  void cancel();

 private:
  std::mutex mutex_;
  bool cancelled_ = false;
  std::function<void()> stop_;
};

using Run = std::function<Result<json>(const std::string& op, const json& args, Cancellation& cancel)>;

// Serves until the stream ends (the app has gone or let the worker go), running at most `threads`
// requests at once; then the process exits at once, abandoning requests still running.
[[noreturn]] void serve(Stream& stream, const Run& run, unsigned threads);

}  // namespace orvelle::worker
