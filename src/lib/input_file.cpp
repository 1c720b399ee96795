/*
 * Checks the path before opening it and the descriptor afterwards, so the file that gets read is
 * the one that passed; the object then owns that descriptor.
 */
#include "lib/input_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "lib/os_error.hpp"

namespace orvelle {
namespace {

Status regular(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  return ok_status();
}

}  // namespace

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(os_error_text());
  if (auto s = regular(st); !s) return fail(s.error());
  // Non-blocking, so a file swapped for a FIFO after the check still cannot hang the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text());
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    int error = errno;
    ::close(fd);
    return fail(os_error_text(error));
  }
  if (auto s = regular(st); !s) {
    ::close(fd);
    return fail(s.error());
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return InputFile(fd, st);
}

InputFile::~InputFile() {
  // A moved-from object holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

bool InputFile::changed() const {
  struct stat now {};
  // A status that cannot be read counts as a change.
  if (::fstat(fd_, &now) != 0) return true;
  // Nanoseconds are compared too, so a same-size rewrite within one second can still show.
  return now.st_size != st_.st_size || now.st_mtim.tv_sec != st_.st_mtim.tv_sec ||
         now.st_mtim.tv_nsec != st_.st_mtim.tv_nsec;
}

}  // namespace orvelle
