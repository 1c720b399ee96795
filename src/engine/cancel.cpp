/*
 * Interrupts a command's open connections and keeps the token that new connections on a thread
 * join. One mutex covers both flag and list, so a connection racing with cancel() is either
 * refused by attach or already listed and interrupted.
 */
#include "engine/cancel.hpp"

#include <algorithm>

namespace orvelle::engine {
namespace {
// One slot per thread: work handed to another thread needs its own CancelScope there.
thread_local std::shared_ptr<CancelToken> current;
}  // namespace

void CancelToken::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  for (auto con : open_) duckdb_interrupt(con);
}

bool CancelToken::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool CancelToken::attach(duckdb_connection con) {
  std::lock_guard lock(mutex_);
  if (cancelled_) return false;
  open_.push_back(con);
  return true;
}

void CancelToken::detach(duckdb_connection con) {
  std::lock_guard lock(mutex_);
  open_.erase(std::remove(open_.begin(), open_.end(), con), open_.end());
}

// Scopes nest: the token found here is kept and put back by the destructor.
CancelScope::CancelScope(std::shared_ptr<CancelToken> token) : previous_(std::move(current)) {
  current = std::move(token);
}

CancelScope::~CancelScope() { current = std::move(previous_); }

std::shared_ptr<CancelToken> current_cancel_token() { return current; }

}  // namespace orvelle::engine
