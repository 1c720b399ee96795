#include "engine/temp_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orvelle::engine {

namespace {

Result<std::filesystem::path> private_dir() {
  std::error_code ec;
  std::string templ = (std::filesystem::temp_directory_path(ec) / "orvelle-XXXXXX").string();
  if (!::mkdtemp(templ.data())) return fail(std::string("failed to create a temporary directory: ") + std::strerror(errno));
  return std::filesystem::path(templ);
}

}  // namespace

Result<TempFile> TempFile::create(std::string_view contents, std::string_view name) {
  auto dir = private_dir();
  if (!dir) return fail(dir.error());
  TempFile file(*dir, *dir / std::string(name));
  int fd = ::open(file.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::string("failed to create a temporary file: ") + std::strerror(errno));
  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return fail(std::string("failed to write a temporary file: ") + std::strerror(errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  return file;
}

Result<TempFile> TempFile::link(const std::filesystem::path& target, std::string_view name) {
  auto dir = private_dir();
  if (!dir) return fail(dir.error());
  TempFile file(*dir, *dir / std::string(name));
  std::error_code ec;
  std::filesystem::create_symlink(std::filesystem::absolute(target, ec), file.path_, ec);
  if (ec) return fail("failed to prepare the file: " + ec.message());
  return file;
}

TempFile::~TempFile() {
  if (dir_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace orvelle::engine
