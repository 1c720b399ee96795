#pragma once
// A file in a private temporary directory (owner-only), removed with the object.
#include <filesystem>
#include <string_view>

#include "lib/result.hpp"

namespace orvelle::engine {

class TempFile {
 public:
  static Result<TempFile> create(std::string_view contents, std::string_view name);
  // A link named `name` to `target`: the engine sees a plain, safe file name whatever the real one holds
  // (quotes, glob characters, non-ASCII).
  static Result<TempFile> link(const std::filesystem::path& target, std::string_view name);
  TempFile(TempFile&& o) noexcept : dir_(std::move(o.dir_)), path_(std::move(o.path_)) { o.dir_.clear(); }
  ~TempFile();
  const std::filesystem::path& path() const { return path_; }

 private:
  TempFile(std::filesystem::path dir, std::filesystem::path path) : dir_(std::move(dir)), path_(std::move(path)) {}
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

}  // namespace orvelle::engine
