/*
 * Makes private temporary folders, removes each with the PrivateDir that owns it, and clears out
 * those whose process ended without doing so. The folder name links the two halves:
 * create_private_dir writes the process id into it, and remove_stale_private_dirs reads it back
 * through owner_pid to ask whether the owner still runs. A change to the name's format has to be
 * made on both sides.
 */
#include "engine/private_dir.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace orvelle::engine {
namespace {

constexpr std::string_view prefix = "orvelle-";
constexpr std::size_t random_part = 6;  // mkdtemp's XXXXXX

bool is_random_part(std::string_view s) {
  if (s.size() != random_part) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// The process id of "orvelle-<pid>-XXXXXX"; nullopt for any other name.
std::optional<pid_t> owner_pid(std::string_view name) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  auto dash = name.find('-');
  // At most nine digits are accepted, so the sum below cannot overflow a 32-bit pid_t: 999999999
  // is the largest value.
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || !is_random_part(name.substr(dash + 1)))
    return std::nullopt;
  pid_t pid = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

// Signal 0 delivers nothing and only tests for the process. EPERM means it exists under another
// user, so ESRCH alone counts as ended.
bool process_has_ended(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

Result<std::filesystem::path> create_private_dir() {
  std::error_code ec;
  auto root = std::filesystem::temp_directory_path(ec);
  if (ec) root = "/tmp";
  std::string templ = (root / (std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  // mkdtemp creates the folder for this user only and overwrites the X's in place, so templ holds
  // the real path afterwards.
  if (!::mkdtemp(templ.data())) return fail(std::string("failed to create a temporary directory: ") + std::strerror(errno));
  return std::filesystem::path(templ);
}

Result<PrivateDir> PrivateDir::create() {
  auto dir = create_private_dir();
  if (!dir) return fail(dir.error());
  return PrivateDir(std::move(*dir));
}

PrivateDir::~PrivateDir() {
  if (path_.empty()) return;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::size_t remove_stale_private_dirs(const std::filesystem::path& temp_root) {
  std::size_t removed = 0;
  std::error_code ec;
  auto now = std::chrono::system_clock::now();
  for (std::filesystem::directory_iterator it(temp_root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    bool stale = false;
    struct stat st {};
    // lstat does not follow links, so a symbolic link with a matching name is skipped, as are
    // plain files and other users' folders.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (auto pid = owner_pid(name)) {
      stale = *pid != ::getpid() && process_has_ended(*pid);
    } else if (is_random_part(std::string_view(name).substr(prefix.size()))) {
      // A name such as orvelle-a1B2c3 carries no process id to ask about, so age decides: 25 hours
      // since the last change is stale, 23 is not.
      auto modified = std::chrono::system_clock::from_time_t(st.st_mtime);
      stale = now - modified > std::chrono::hours(24);
    }
    if (!stale) continue;
    std::error_code rm;
    std::filesystem::remove_all(it->path(), rm);
    // Adds one only when the removal reported no error.
    removed += !rm;
  }
  return removed;
}

}  // namespace orvelle::engine
