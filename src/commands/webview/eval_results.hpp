#pragma once
// Script results reported by pages, keyed by the key the waiting command made. A result is kept only
// for a key some command is waiting for, so a page cannot grow the map by reporting made-up keys.
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orvelle::commands::webview {

class EvalResults {
 public:
  // Starts waiting for `key`, whose report is accepted only from the view `view_label`.
  void expect(const std::string& key, const std::string& view_label);
  // Stores a report; false when no command waits for the key or it came from another view.
  bool store(const std::string& key, const std::string& view_label, std::string result);
  // Takes the result out when it has arrived.
  std::optional<std::string> take(const std::string& key);
  // Stops waiting for `key`; a later report is dropped.
  void forget(const std::string& key);
  std::size_t size() const;

 private:
  struct Entry {
    std::string view_label;
    std::optional<std::string> result;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace orvelle::commands::webview
