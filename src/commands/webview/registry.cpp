/*
 * Keeps the browser-view records in one map by label, behind one mutex that each Registry call
 * holds from start to end. Records go out as copies, so a caller holds no reference into the map
 * after the lock is gone. The last-use time comes from the record at insertion and is later
 * renewed by touch and, when asked, by set_url. eviction_candidate compares those times but only
 * names a view: closing and removing it is the caller's work.
 */
#include "commands/webview/registry.hpp"

#include <algorithm>
#include <chrono>

namespace orvelle::commands::webview {

nlohmann::ordered_json WebviewInfo::to_json() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["label"] = label;
  j["url"] = url;
  j["title"] = title;
  j["parent_label"] = parent_label ? nlohmann::ordered_json(*parent_label) : nlohmann::ordered_json(nullptr);
  return j;
}

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

bool Registry::contains(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return views_.count(label) > 0;
}

void Registry::insert(WebviewInfo info) {
  std::lock_guard lock(mutex_);
  // Copied first, because the move below takes the strings out of `info`. A label that is already
  // present gets its record replaced.
  std::string label = info.label;
  views_[label] = std::move(info);
}

bool Registry::remove(const std::string& label) {
  std::lock_guard lock(mutex_);
  return views_.erase(label) > 0;
}

std::vector<WebviewInfo> Registry::list() const {
  std::lock_guard lock(mutex_);
  std::vector<WebviewInfo> out;
  for (const auto& [label, info] : views_) out.push_back(info);
  return out;
}

// The pointers into the map stay good because the lock is held until the label is copied out. With
// a limit of 3, two children give nothing and three give the one with the smallest last_access;
// equal times go to the first label in map order.
std::optional<std::string> Registry::eviction_candidate(const std::string& parent, std::size_t limit) const {
  std::lock_guard lock(mutex_);
  std::vector<const WebviewInfo*> children;
  for (const auto& [label, info] : views_)
    if (info.parent_label == parent) children.push_back(&info);
  if (children.size() < limit) return std::nullopt;
  auto oldest = std::min_element(children.begin(), children.end(),
                                 [](const auto* a, const auto* b) { return a->last_access < b->last_access; });
  return (*oldest)->label;
}

void Registry::touch(const std::string& label) {
  std::lock_guard lock(mutex_);
  if (auto it = views_.find(label); it != views_.end()) it->second.last_access = now_ms();
}

bool Registry::set_url(const std::string& label, const std::string& url, bool touch) {
  std::lock_guard lock(mutex_);
  auto it = views_.find(label);
  if (it == views_.end()) return false;
  it->second.url = url;
  if (touch) it->second.last_access = now_ms();
  return true;
}

}  // namespace orvelle::commands::webview
