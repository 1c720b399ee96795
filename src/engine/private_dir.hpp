#pragma once
// The program's private folders in the system temporary directory: "orvelle-<pid>-XXXXXX", owner-only.
// The process id in the name lets a later run tell which ones a killed or crashed run left behind.
#include <filesystem>

#include "lib/result.hpp"

namespace orvelle::engine {

// A fresh private folder (mode 0700) in the system temporary directory.
Result<std::filesystem::path> create_private_dir();

// The folder and everything in it, removed with the object.
class PrivateDir {
 public:
  static Result<PrivateDir> create();
  PrivateDir(PrivateDir&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
  PrivateDir& operator=(PrivateDir&&) = delete;
  ~PrivateDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateDir(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

// Removes this user's private folders that no running process owns: those whose process has ended, and
// those of the older nameless form ("orvelle-XXXXXX") untouched for a day. Answers how many went.
std::size_t remove_stale_private_dirs(const std::filesystem::path& temp_root);

}  // namespace orvelle::engine
