/*
 * Holds each awaited key from expect until take or forget removes it, with store filling in the
 * result between. One mutex guards the map in every method.
 */
#include "commands/webview/eval_results.hpp"

namespace orvelle::commands::webview {

void EvalResults::expect(const std::string& key, const std::string& view_label) {
  std::lock_guard lock(mutex_);
  // Expecting a key again discards its earlier result and view.
  entries_[key] = Entry{view_label, std::nullopt};
}

bool EvalResults::store(const std::string& key, const std::string& view_label, std::string result) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.view_label != view_label) return false;
  // A second report before take replaces the first.
  it->second.result = std::move(result);
  return true;
}

std::optional<std::string> EvalResults::take(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  // A pending entry stays, so the caller can ask again.
  if (it == entries_.end() || !it->second.result) return std::nullopt;
  std::string result = std::move(*it->second.result);
  entries_.erase(it);
  return result;
}

void EvalResults::forget(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

std::size_t EvalResults::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace orvelle::commands::webview
