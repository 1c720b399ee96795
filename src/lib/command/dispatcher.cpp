#include "lib/command/dispatcher.hpp"

#include <optional>

namespace orvelle::command {

void Dispatcher::add_sync(std::string name, SyncHandler handler) { entries_[std::move(name)] = {std::move(handler), {}}; }

void Dispatcher::add_async(std::string name, AsyncHandler handler) {
  entries_[std::move(name)] = {{}, std::move(handler)};
}

bool Dispatcher::has(std::string_view name) const { return entries_.find(name) != entries_.end(); }

bool Dispatcher::is_sync(std::string_view name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.sync;
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) out.push_back(name);
  return out;
}

void Cancel::cancel() {
  std::lock_guard lock(mutex_);
  if (requested_) return;
  requested_ = true;
  if (strand_) asio::post(*strand_, [self = shared_from_this()] { self->signal_.emit(asio::cancellation_type::terminal); });
}

void Cancel::attach(asio::strand<asio::io_context::executor_type> strand) {
  std::lock_guard lock(mutex_);
  strand_ = strand;
  if (requested_) asio::post(strand, [self = shared_from_this()] { self->signal_.emit(asio::cancellation_type::terminal); });
}

void Dispatcher::call(std::string_view name, json args, Caller caller, Done done, std::shared_ptr<Cancel> cancel) {
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    done(fail("command " + std::string(name) + " not found"));
    return;
  }
  const Entry& entry = it->second;
  if (entry.sync) {
    Reply reply = fail("");
    try {
      reply = entry.sync(Args(name, std::move(args)), caller);
    } catch (const std::exception& e) {
      reply = fail(e.what());
    }
    done(std::move(reply));
    return;
  }
  // Decode the argument object before starting the task so a malformed call runs nothing.
  std::optional<Args> decoded;
  try {
    decoded.emplace(name, std::move(args));
  } catch (const std::exception& e) {
    done(fail(e.what()));
    return;
  }
  // The call keeps its Cancel (whose signal its waits are bound to) until it has answered.
  auto body = [handler = entry.async, a = std::move(*decoded), c = std::move(caller), done = std::move(done),
               keep = cancel]() mutable -> asio::awaitable<void> {
    std::optional<Reply> reply;
    try {
      reply.emplace(co_await handler(std::move(a), std::move(c)));
    } catch (const std::exception& e) {
      reply.emplace(fail(e.what()));
    } catch (...) {
      reply.emplace(fail("command failed"));
    }
    done(std::move(*reply));
  };
  if (!cancel) {
    asio::co_spawn(runtime_.io(), std::move(body), asio::detached);
    return;
  }
  // A call that can be cancelled runs on a strand of its own, where the cancel is emitted too: the
  // signal and the waits it reaches are never touched from two threads at once.
  auto strand = asio::make_strand(runtime_.io());
  asio::co_spawn(strand, std::move(body), asio::bind_cancellation_slot(cancel->signal_.slot(), asio::detached));
  cancel->attach(strand);
}

}  // namespace orvelle::command
