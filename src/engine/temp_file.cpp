/*
 * Puts text, or a symlink to a user's file, under a chosen name in a fresh private folder, and
 * turns such private paths back into the user's own in messages. Both factories hand the folder to
 * a TempFile at once, so a later failure removes it through the destructor. The alias list is per
 * thread, so an object with an alias must be destroyed on the thread that registered it.
 */
#include "engine/temp_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/private_dir.hpp"

namespace orvelle::engine {
namespace {

// Private paths and what they stand for, of the files alive on this thread (a command's engine work
// runs on one thread from start to end).
thread_local std::vector<std::pair<std::string, std::string>> aliases;

}  // namespace

void TempFile::stands_for(const std::filesystem::path& user_file) {
  if (named_) return;
  aliases.emplace_back(path_.string(), user_file.string());
  named_ = true;
}

std::string name_user_files(std::string message) {
  for (auto it = aliases.rbegin(); it != aliases.rend(); ++it) {
    const auto& [alias, user] = *it;
    // The search resumes after the inserted path, so a user path that itself contains the alias
    // cannot loop forever.
    for (auto at = message.find(alias); at != std::string::npos; at = message.find(alias, at + user.size()))
      message.replace(at, alias.size(), user);
  }
  return message;
}

Result<TempFile> TempFile::create(std::string_view contents, std::string_view name) {
  auto dir = create_private_dir();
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
  auto dir = create_private_dir();
  if (!dir) return fail(dir.error());
  TempFile file(*dir, *dir / std::string(name));
  std::error_code ec;
  std::filesystem::create_symlink(std::filesystem::absolute(target, ec), file.path_, ec);
  if (ec) return fail("failed to prepare the file: " + ec.message());
  // Registers the path as the caller gave it, so messages show that spelling and not the absolute
  // one stored in the link.
  file.stands_for(target);
  return file;
}

TempFile::~TempFile() {
  if (named_) {
    for (auto it = aliases.rbegin(); it != aliases.rend(); ++it)
      if (it->first == path_.string()) {
        // A reverse iterator's base() is one past its element, hence the extra step to erase the
        // match itself.
        aliases.erase(std::next(it).base());
        break;
      }
  }
  // A moved-from object has an empty dir_ and owns nothing.
  if (dir_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace orvelle::engine
