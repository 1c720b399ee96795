#pragma once
// A file in a private temporary directory (owner-only), removed with the object.
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace orvelle::engine {

class TempFile {
 public:
  static Result<TempFile> create(std::string_view contents, std::string_view name);
  // A link named `name` to `target`: the engine sees a plain, safe file name whatever the real one holds
  // (quotes, glob characters, non-ASCII).
  static Result<TempFile> link(const std::filesystem::path& target, std::string_view name);
  TempFile(TempFile&& o) noexcept
      : dir_(std::move(o.dir_)), path_(std::move(o.path_)), named_(o.named_) {
    o.dir_.clear();
    o.named_ = false;
  }
  ~TempFile();
  const std::filesystem::path& path() const { return path_; }
  // While this object lives, engine errors raised on this thread name `user_file` wherever they would
  // name this private file: the user knows their file, not the alias it is read through.
  void stands_for(const std::filesystem::path& user_file);

 private:
  TempFile(std::filesystem::path dir, std::filesystem::path path) : dir_(std::move(dir)), path_(std::move(path)) {}
  std::filesystem::path dir_;
  std::filesystem::path path_;
  bool named_ = false;
};

// `message` with every private file that stands for a user's file (see TempFile::stands_for) replaced
// by that file's path.
std::string name_user_files(std::string message);

}  // namespace orvelle::engine
