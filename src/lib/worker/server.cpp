/*
 * Reads framed JSON on the calling thread and posts each request to a pool, while cancel messages
 * are handled on the reading thread itself. The two sides meet in a map from request id to
 * Cancellation, guarded by its own mutex. Answers and forwarded log records share a second mutex,
 * so their frames never interleave.
 */
#include "lib/worker/server.hpp"

#include <cstdlib>
#include <map>
#include <memory>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "lib/log/forward.hpp"
#include "lib/worker/frames.hpp"

namespace orvelle::worker {

void Cancellation::on_cancel(std::function<void()> stop) {
  std::unique_lock lock(mutex_);
  if (cancelled_) {
    // Unlocked first, so a stop that calls back into this object does not deadlock on the mutex.
    lock.unlock();
    stop();
    return;
  }
  stop_ = std::move(stop);
}

void Cancellation::cancel() {
  std::function<void()> stop;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    // Copied under the lock and called outside it; a second cancel() has already returned above,
    // so stop is not run twice.
    stop = stop_;
  }
  if (stop) stop();
}

namespace {

// Invalid UTF-8 becomes replacement characters instead of an exception, which matters because
// answers are dumped outside the try block.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

void serve(Stream& stream, const Run& run, unsigned threads) {
  std::mutex write_mutex;
  auto write = [&](const json& message) {
    std::string text = dump(message);
    std::lock_guard lock(write_mutex);
    write_frame(stream, text);
  };
  log::set_forwarder([&](log::Level level, std::string_view target, std::string_view message) {
    json record = json::object();
    record["level"] = static_cast<int>(level);
    record["target"] = target;
    record["message"] = message;
    write(json{{"log", std::move(record)}});
  });
  std::mutex running_mutex;
  std::map<std::uint64_t, std::shared_ptr<Cancellation>> running;
  asio::thread_pool pool(threads);
  while (auto text = read_frame(stream)) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and is
    // skipped.
    auto message = json::parse(*text, nullptr, false);
    if (!message.is_object()) continue;
    if (auto c = message.find("cancel"); c != message.end() && c->is_number_unsigned()) {
      // The shared pointer keeps the object alive if the request finishes and erases its entry
      // meanwhile.
      std::shared_ptr<Cancellation> cancellation;
      {
        std::lock_guard lock(running_mutex);
        if (auto it = running.find(c->get<std::uint64_t>()); it != running.end()) cancellation = it->second;
      }
      if (cancellation) cancellation->cancel();
      continue;
    }
    auto id = message.value("id", std::uint64_t{0});
    auto cancellation = std::make_shared<Cancellation>();
    {
      // Entered before posting, so a cancel can find a request that is still queued.
      std::lock_guard lock(running_mutex);
      running[id] = cancellation;
    }
    asio::post(pool, [&, id, cancellation, message = std::move(message)] {
      json answer = json::object();
      answer["id"] = id;
      try {
        auto result = run(message.value("op", ""), message.contains("args") ? message["args"] : json::object(), *cancellation);
        if (result) answer["ok"] = std::move(*result);
        else answer["error"] = result.error();
      } catch (const std::exception& e) {
        answer["error"] = std::string(e.what());
      }
      {
        std::lock_guard lock(running_mutex);
        running.erase(id);
      }
      std::string text = dump(answer);
      if (text.size() > max_frame_bytes) {  // never leave the app waiting for an answer that cannot go
        text = dump(json{{"id", id},
                         {"error", "the result is too large to send (" + std::to_string(text.size() >> 20) + " MiB)"}});
      }
      std::lock_guard lock(write_mutex);
      write_frame(stream, text);
    });
  }
  // The stream has ended: nobody waits for the requests still running.
  log::set_forwarder(nullptr);
  // Skips destructors, including the pool's, which would wait for running jobs that still use
  // these locals.
  std::_Exit(0);
}

}  // namespace orvelle::worker
