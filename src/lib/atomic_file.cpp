/*
 * Builds a file's new content in a temporary sibling and renames it over the target. create
 * settles the real destination and opens the sibling, write and copy_from append at the
 * descriptor's current position, and commit closes and renames. Until commit succeeds the
 * destructor unlinks the sibling, so callers can simply return on an error. After commit the
 * descriptor is gone and nothing more can be written.
 */
#include "lib/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "lib/os_error.hpp"
#include "lib/read_buffer.hpp"

namespace orvelle {
namespace {

namespace fs = std::filesystem;

// A name no other writer picks: hidden, tied to this process, and never taken for a finished file.
fs::path private_name(const fs::path& target, unsigned attempt) {
  // The counter separates files of one process and the pid separates processes; attempt shifts the
  // last part on a retry.
  static std::atomic<unsigned> counter{0};
  std::string name = target.filename().string().substr(0, 96);  // room for the suffix within NAME_MAX
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return target.parent_path() / ("." + name + ".orvelle-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter++) + "-" + std::to_string((now + attempt) % 1000000) + ".tmp");
}

// Errors after which copy_from tries pread and write instead of giving up. If a descriptor is
// truly bad, that path fails too and reports it.
bool copy_unsupported(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EBADF;
}

}  // namespace

Result<AtomicFile> AtomicFile::create(const fs::path& target) {
  fs::path place = target;
  struct stat st {};
  // Renaming over a link would replace the link itself, so the place becomes the file it points
  // to. weakly_canonical also accepts a link whose target does not exist yet.
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    auto resolved = fs::weakly_canonical(target, ec);
    if (!ec) place = resolved;
  }
  bool exists = ::stat(place.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  if (exists && !S_ISREG(st.st_mode)) return fail("not a regular file");
  if (place.filename().empty()) return fail(os_error_text(EISDIR));
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    auto temp = private_name(place, attempt);
    // Same folder as the target, since rename cannot cross file systems. O_EXCL makes a taken name
    // fail with EEXIST, which moves on to the next attempt.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail(os_error_text());
    if (exists) (void)::fchmod(fd, st.st_mode & 07777);  // a replaced file keeps its permissions
    return AtomicFile(place, temp, fd);
  }
  return fail(os_error_text(EEXIST));
}

AtomicFile::AtomicFile(AtomicFile&& o) noexcept
    : target_(std::move(o.target_)), temp_(std::move(o.temp_)), fd_(o.fd_), committed_(o.committed_) {
  // The source keeps no descriptor and no name, so its destructor neither closes nor unlinks what
  // has moved.
  o.fd_ = -1;
  o.temp_.clear();
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

Status AtomicFile::write(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text());
    if (n == 0) return fail(os_error_text(EIO));
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return ok_status();
}

Status AtomicFile::copy_from(int in_fd, std::uint64_t offset, std::uint64_t length) {
  auto off = static_cast<off_t>(offset);
  bool kernel = true;
  ReadBuffer buf;
  while (length > 0) {
    if (kernel) {
      // The call advances off itself and, given no output offset, also the position of fd_. A
      // switch to the loop below therefore carries on exactly where the kernel stopped. Each
      // request is capped at 1 GiB, so 2.5 GiB takes at least three rounds.
      ssize_t n = ::copy_file_range(in_fd, &off, fd_, nullptr, static_cast<std::size_t>(std::min<std::uint64_t>(length, 1u << 30)), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && copy_unsupported(errno)) {
        kernel = false;
        continue;
      }
      if (n < 0) return fail(os_error_text());
      if (n == 0) return fail("the file ended before the expected end: it changed while it was read");
      length -= static_cast<std::uint64_t>(n);
      continue;
    }
    buf.resize(1 << 20);
    ssize_t n = ::pread(in_fd, buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(length, buf.size())), off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text());
    if (n == 0) return fail("the file ended before the expected end: it changed while it was read");
    if (auto s = write(std::string_view(buf.data(), static_cast<std::size_t>(n))); !s) return s;
    off += n;
    length -= static_cast<std::uint64_t>(n);
  }
  return ok_status();
}

Status AtomicFile::commit() {
  if (fd_ >= 0) {
    // Closing can report a write error that was held back, so it comes before the rename. fd_ is
    // cleared even on failure, or the destructor would close the number a second time.
    int r = ::close(fd_);
    fd_ = -1;
    if (r != 0 && errno != EINTR) return fail(os_error_text());
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(os_error_text());
  committed_ = true;
  return ok_status();
}

Status write_file_atomically(const fs::path& target, std::string_view bytes) {
  auto file = AtomicFile::create(target);
  if (!file) return fail(file.error());
  if (auto s = file->write(bytes); !s) return s;
  return file->commit();
}

}  // namespace orvelle
