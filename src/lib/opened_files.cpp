/*
 * Keeps the file list and the looked flag under one mutex, so a later start's files are either
 * stored before the first look or refused after it.
 */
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

std::vector<std::string> OpenedFiles::look() {
  std::lock_guard lock(mutex_);
  // Stays set for good: neither clear nor replace resets it.
  looked_ = true;
  return files_;
}

bool OpenedFiles::keep_until_looked(const std::vector<std::string>& files) {
  std::lock_guard lock(mutex_);
  if (looked_) return false;
  files_.insert(files_.end(), files.begin(), files.end());
  return true;
}

}  // namespace orvelle
