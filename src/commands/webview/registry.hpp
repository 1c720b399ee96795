#pragma once
// The browser views the commands created: label, URL as given, title, parent and last use.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvelle::commands::webview {

struct WebviewInfo {
  std::string label;
  std::string url;
  std::string title;
  std::optional<std::string> parent_label;
  std::uint64_t last_access = 0;  // milliseconds since the epoch; never serialised

  nlohmann::ordered_json to_json() const;
};

std::uint64_t now_ms();

class Registry {
 public:
  bool contains(const std::string& label) const;
  void insert(WebviewInfo info);
  bool remove(const std::string& label);
  std::vector<WebviewInfo> list() const;
  // The least recently used view of `parent` when it already has `limit` or more.
  std::optional<std::string> eviction_candidate(const std::string& parent, std::size_t limit) const;
  void touch(const std::string& label);
  // False when the label is not registered.
  bool set_url(const std::string& label, const std::string& url, bool touch);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, WebviewInfo> views_;
};

}  // namespace orvelle::commands::webview
