#pragma once
// A file to read, opened only when it is a regular file: a FIFO would block the read forever and a device
// such as /dev/zero never ends, so both are refused before anything is read.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

#include "lib/result.hpp"

namespace orvelle {

class InputFile {
 public:
  static Result<InputFile> open(const std::filesystem::path& path);
  InputFile(InputFile&& o) noexcept : fd_(o.fd_), st_(o.st_) { o.fd_ = -1; }
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();
  int fd() const { return fd_; }
  std::uint64_t size() const { return static_cast<std::uint64_t>(st_.st_size); }
  // The file's status as it was opened.
  const struct stat& status() const { return st_; }
  // Whether the file's size or modification time moved since it was opened.
  bool changed() const;

 private:
  InputFile(int fd, struct stat st) : fd_(fd), st_(st) {}
  int fd_ = -1;
  struct stat st_ {};
};

}  // namespace orvelle
