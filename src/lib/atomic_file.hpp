#pragma once
// A whole file written beside its target under a private name and renamed over the target only when
// complete, so a failure at any point leaves whatever was at the target as it was, and no reader ever
// sees half a file. The private file is removed when the object goes without being committed.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "lib/result.hpp"

namespace orvelle {

class AtomicFile {
 public:
  // Reserves the private file in the target's folder (a link as target writes where the link points).
  // The target may exist; a directory or other non-regular file there is refused.
  static Result<AtomicFile> create(const std::filesystem::path& target);
  AtomicFile(AtomicFile&& o) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  ~AtomicFile();

  // The private file, for writers that open it by name (the query engine); it is empty until written.
  const std::filesystem::path& temp_path() const { return temp_; }
  int fd() const { return fd_; }

  Status write(std::string_view bytes);
  // Copies `length` bytes of `in_fd` from `offset` on, in the kernel where the file systems allow it.
  Status copy_from(int in_fd, std::uint64_t offset, std::uint64_t length);
  // Puts the private file in the target's place.
  Status commit();

 private:
  AtomicFile(std::filesystem::path target, std::filesystem::path temp, int fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool committed_ = false;
};

// The whole of `bytes` as the file `target`, through an AtomicFile.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace orvelle
