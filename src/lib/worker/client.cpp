/*
 * Sends JSON requests to a worker process and routes the answers back to the coroutines waiting
 * for them. call() registers a request through start(), which launches a worker if none runs. A
 * thread per worker runs read_loop(), which hands answers to on_answer() and, when the stream
 * ends, the worker's end to on_end(). Each worker has a generation number that is stored with its
 * requests, so on_end() can tell which ones were lost. Methods ending in _locked expect mutex_ to
 * be held.
 */
#include "lib/worker/client.hpp"

#include "lib/log/logger.hpp"
#include "lib/worker/frames.hpp"

namespace orvelle::worker {

namespace {
constexpr std::string_view target = "orvelle_lib::worker";
constexpr const char* cancelled = "the command was cancelled";

// Invalid UTF-8 in a string becomes U+FFFD; the default handler would throw.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }
}  // namespace

// Shared by live_, the reader thread and senders, so the child stays valid for a thread still
// using it after live_ has moved on.
struct Client::Live {
  std::unique_ptr<ChildProcess> child;
  std::uint64_t generation = 0;
  std::mutex write_mutex;  // one message at a time on the stream
};

Client::Client(ClientOptions options) : options_(std::move(options)) {}

// Killing the child ends its stream, which lets the reader leave read_loop(). The lock is released
// before the joins because the reader takes it in on_end(), where closing_ makes lost requests
// fail instead of running again.
Client::~Client() {
  std::shared_ptr<Live> live;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    live = live_;
  }
  if (live) live->child->kill();
  for (auto& r : readers_) r.thread.join();
}

asio::awaitable<Result<json>> Client::call(std::string op, json args) {
  std::uint64_t id = next_id_++;
  json request = json::object();
  request["id"] = id;
  request["op"] = std::move(op);
  request["args"] = std::move(args);
  std::string frame = dump(request);
  auto initiate = [this, id, frame = std::move(frame)](auto handler) mutable {
    using Handler = decltype(handler);
    // std::function needs something copyable and the handler may be move-only, hence the shared
    // pointer.
    auto shared = std::make_shared<Handler>(std::move(handler));
    auto slot = asio::get_associated_cancellation_slot(*shared);
    // The answer comes on the reader thread; the waiter resumes on its own executor.
    Completion complete = [shared](Result<json> r) {
      // Posting means the waiter never resumes inside complete(), so its code cannot re-enter the
      // client from there.
      auto ex = asio::get_associated_executor(*shared);
      asio::post(ex, [shared, r = std::move(r)]() mutable { (*shared)(std::move(r)); });
    };
    // The slot knows just the id: a cancellation that comes after the answer finds no entry in
    // cancel() and does nothing.
    if (slot.is_connected()) slot.assign([this, id](asio::cancellation_type) { cancel(id); });
    start(id, std::move(frame), std::move(complete));
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<json>)>(std::move(initiate),
                                                                                            asio::use_awaitable);
}

void Client::start(std::uint64_t id, std::string frame, Completion complete) {
  std::shared_ptr<Live> live;
  {
    std::lock_guard lock(mutex_);
    auto started = closing_ ? Result<std::shared_ptr<Live>>(fail("shutting down")) : live_locked();
    if (!started) {
      complete(fail(options_.failure_prefix + "failed to start " + options_.name + ": " + started.error()));
      return;
    }
    live = *started;
    // Registered before the frame is sent, or a quick answer would find no entry and be dropped.
    pending_[id] = Pending{std::move(complete), frame, live->generation, 1};
  }
  send(live, frame);  // a failed write shows as the worker's end, which answers the request
}

void Client::cancel(std::uint64_t id) {
  Completion complete;
  std::shared_ptr<Live> live;
  std::vector<std::pair<Completion, std::string>> failures;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    complete = std::move(it->second.complete);
    // A request queued to run again has generation 0, which matches no worker, so no cancel
    // message is sent for it.
    if (live_ && live_->generation == it->second.generation) live = live_;
    pending_.erase(it);
    std::erase(retries_, id);
    // The request being run again after a crash is cancelled: the next one waiting goes now, or it
    // would wait for an answer that is never taken.
    if (id == retrying_) {
      retrying_ = 0;
      next_retry_locked(failures);
    }
  }
  if (live) send(live, dump(json{{"cancel", id}}));
  complete(fail(options_.failure_prefix + cancelled));
  for (auto& [c, why] : failures) c(fail(why));
}

Result<std::shared_ptr<Client::Live>> Client::live_locked() {
  if (live_) return live_;
  auto child = start_child(options_.program, options_.args);
  if (!child) return fail(child.error());
  auto live = std::make_shared<Live>();
  live->child = std::move(*child);
  live->generation = ++generation_;
  live_ = live;
  // Readers of workers that ended are finishing; join them so the list stays short.
  std::erase_if(readers_, [](Reader& r) {
    // done is set after on_end() returns. A reader that got here through on_end() therefore skips
    // itself instead of joining itself, and a reader that is joined no longer needs the lock held
    // here.
    if (!*r.done) return false;
    r.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  readers_.push_back(Reader{std::thread([this, live, done] {
                              read_loop(live);
                              *done = true;
                            }),
                            done});
  log::info(target, "[worker] Started {} (process {})", options_.name, live->child->id());
  return live;
}

void Client::send(const std::shared_ptr<Live>& live, const std::string& frame) {
  std::lock_guard lock(live->write_mutex);
  // A failed write may leave part of a frame on the stream, after which the worker could not find
  // the next one. Shutting it down wakes the reader, and on_end() settles the requests.
  if (!write_frame(live->child->stream(), frame)) live->child->stream().shutdown();
}

void Client::read_loop(std::shared_ptr<Live> live) {
  while (auto text = read_frame(live->child->stream())) {
    // Text that does not parse gives a discarded value instead of an exception, and the object
    // test skips it.
    auto message = json::parse(*text, nullptr, false);
    if (!message.is_object()) continue;
    if (auto record = message.find("log"); record != message.end() && record->is_object()) {
      // The worker's log records, written as if this process had made them.
      log::write(static_cast<log::Level>(record->value("level", 2)), record->value("target", ""),
                 record->value("message", ""));
      continue;
    }
    on_answer(message);
  }
  live->child->kill();  // a worker that closed its stream but lingers is ended too
  on_end(live, live->child->wait());
}

void Client::on_answer(const json& message) {
  // Ids start at 1, so a message without one looks up 0 and finds nothing.
  auto id = message.value("id", std::uint64_t{0});
  Completion complete;
  std::vector<std::pair<Completion, std::string>> failures;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) return;  // cancelled meanwhile
    complete = std::move(it->second.complete);
    pending_.erase(it);
    if (id == retrying_) {
      retrying_ = 0;
      next_retry_locked(failures);
    }
  }
  for (auto& [c, why] : failures) c(fail(why));
  auto error = message.find("error");
  if (error != message.end() && error->is_string()) {
    complete(fail(error->get<std::string>()));
  } else {
    // An answer with neither an error text nor "ok" succeeds with null.
    auto value = message.find("ok");
    complete(value == message.end() ? json() : std::move(*value));
  }
}

// Fails the ended worker's requests or queues them to run again. If 5, 6 and 7 were running, each
// moves to attempt 2 and 5 goes alone to a new worker. If that worker ends while running just 5,
// then 5 fails and 6 is sent next.
void Client::on_end(const std::shared_ptr<Live>& live, const std::string& how) {
  std::string why = options_.failure_prefix + options_.name + " stopped while running this command (" + how + "); the next command starts it again";
  std::vector<std::pair<Completion, std::string>> failures;
  {
    std::lock_guard lock(mutex_);
    // Cleared before next_retry_locked(), which would otherwise send to the dead worker.
    if (live_ == live) live_.reset();
    std::vector<std::uint64_t> lost;
    for (auto& [id, p] : pending_)
      if (p.generation == live->generation) lost.push_back(id);
    if (!closing_ && !lost.empty())
      log::warn(target, "[worker] {} ended ({}) with {} requests running", options_.name, how, lost.size());
    bool alone = lost.size() == 1;
    for (auto id : lost) {
      auto& p = pending_[id];
      if (id == retrying_) retrying_ = 0;
      // A new request may run beside a repeated one. If the worker ends then, the repeated one
      // (attempts 2) fails and the new one (attempts 1) is queued.
      if (closing_ || alone || p.attempts > 1) {
        failures.emplace_back(std::move(p.complete), why);
        pending_.erase(id);
      } else {
        ++p.attempts;
        p.generation = 0;  // belongs to no worker until it is sent again
        retries_.push_back(id);
      }
    }
    if (!closing_) next_retry_locked(failures);
  }
  ended_.notify_all();
  for (auto& [c, text] : failures) c(fail(text));
}

void Client::next_retry_locked(std::vector<std::pair<Completion, std::string>>& failures) {
  while (retrying_ == 0 && !retries_.empty()) {
    auto id = retries_.front();
    retries_.pop_front();
    auto it = pending_.find(id);
    if (it == pending_.end()) continue;
    auto live = live_locked();
    if (!live) {
      // Collected for the caller to complete after unlocking; the loop goes on, so the requests
      // behind this one are not left waiting.
      failures.emplace_back(std::move(it->second.complete), options_.failure_prefix + "failed to start " + options_.name + ": " + live.error());
      pending_.erase(it);
      continue;
    }
    it->second.generation = (*live)->generation;
    retrying_ = id;
    send(*live, it->second.frame);
  }
}

void Client::start_worker() {
  std::lock_guard lock(mutex_);
  if (!closing_) (void)live_locked();
}

void Client::stop_worker() {
  std::unique_lock lock(mutex_);
  auto live = live_;
  if (!live) return;
  live->child->kill();
  // Waiting releases the lock that on_end() needs. The test is against the old worker, not null,
  // because on_end() may already have started another for the queued requests.
  ended_.wait(lock, [&] { return live_ != live; });
}

long Client::worker_id() {
  std::lock_guard lock(mutex_);
  return live_ ? live_->child->id() : 0;
}

}  // namespace orvelle::worker
