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

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> files_;
};

}  // namespace orvelle
