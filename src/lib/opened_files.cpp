#include "lib/opened_files.hpp"

namespace orvelle {

void OpenedFiles::replace(std::vector<std::string> files) {
  std::lock_guard lock(mutex_);
  files_ = std::move(files);
}

std::vector<std::string> OpenedFiles::copy() const {
  std::lock_guard lock(mutex_);
  return files_;
}

void OpenedFiles::clear() {
  std::lock_guard lock(mutex_);
  files_.clear();
}

}  // namespace orvelle
