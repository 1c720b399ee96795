#pragma once
// The data files the operating system handed over at start, until the UI takes them.
#include <mutex>
#include <string>
#include <vector>

namespace orvelle {

class OpenedFiles {
 public:
  void replace(std::vector<std::string> files);
  std::vector<std::string> copy() const;
  void clear();
  // The UI's look at the files; from its first look on it hears of later ones as they arrive.
  std::vector<std::string> look();
  // Files of a later start. Before the UI's first look they are kept for it (true): announced then, they
  // would reach a page that is not listening yet. After it, false: the caller announces them.
  bool keep_until_looked(const std::vector<std::string>& files);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> files_;
  bool looked_ = false;
};

}  // namespace orvelle
