#pragma once
// Stopping engine work from another thread. A command's work runs under a CancelScope; every connection
// opened on that thread meanwhile belongs to the scope's token, and cancel() interrupts the queries they
// run. A connection opened after the cancel is refused, so a cancelled command ends at its next query.
#include <duckdb.h>

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace orvelle::engine {

inline constexpr std::string_view cancelled_message = "the command was cancelled";

class CancelToken {
 public:
  void cancel();
  bool cancelled() const;

  // Used by Connection: false when the token was already cancelled (the connection is then not kept).
  bool attach(duckdb_connection con);
  void detach(duckdb_connection con);

 private:
  mutable std::mutex mutex_;  // held while interrupting, so a connection is never closed under it
  std::vector<duckdb_connection> open_;
  bool cancelled_ = false;
};

// Makes `token` the current thread's token for the scope's lifetime.
class CancelScope {
 public:
  explicit CancelScope(std::shared_ptr<CancelToken> token);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  std::shared_ptr<CancelToken> previous_;
};

// The current thread's token, or null outside any scope.
std::shared_ptr<CancelToken> current_cancel_token();

}  // namespace orvelle::engine
