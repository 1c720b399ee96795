/*
 * Passes records at info or above either to a forwarder or, as one formatted UTC line, to standard
 * output and the log file. A single process-wide sink holds the descriptor, path, switch and
 * forwarder, all guarded by its mutex. Formatting happens before the lock is taken for output, so
 * the lock covers just the size check and the writes.
 */
#include "lib/log/logger.hpp"
#include "lib/log/forward.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <string>

#include "lib/deep_link_text.hpp"

namespace orvelle::log {
namespace {

constexpr std::string_view level_name(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return "WARN";
    case Level::info: return "INFO";
    case Level::debug: return "DEBUG";
    case Level::trace: return "TRACE";
  }
  return "INFO";
}

struct Sink {
  std::mutex mutex;
  int fd = -1;
  std::filesystem::path path;
  bool to_stdout = true;
  Forwarder forward;  // set in a worker process: records go to the app instead
};

// Built on first use, which C++ makes safe when several threads arrive at once.
Sink& sink() {
  static Sink instance;
  return instance;
}

// Loops because write may accept only part: of 100 bytes with 60 taken, the next round sends 40.
// An interrupted call is retried; any other error gives up.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A file that has grown past the limit is discarded and a new one begun; no backups are kept.
void discard_if_oversized(Sink& s) {
  struct stat st {};
  // Measured before the new record is added, so a file of exactly 40,000 bytes still takes one
  // more record and may end above the limit.
  if (::fstat(s.fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > max_file_bytes) {
    // Truncating keeps the descriptor, and O_APPEND puts the next write at the new end. If the
    // reopening after a failed truncation also fails, fd is -1, hence the second check in write.
    if (::ftruncate(s.fd, 0) != 0) {
      ::close(s.fd);
      s.fd = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    }
  }
}

}  // namespace

void open_file(const std::filesystem::path& directory) {
  auto& s = sink();
  std::lock_guard lock(s.mutex);
  if (s.fd >= 0) ::close(s.fd);
  std::error_code ec;
  // An error is not reported here: without the folder the open below fails, fd becomes -1 and file
  // output is skipped.
  std::filesystem::create_directories(directory, ec);
  s.path = directory / "Orvelle.log";
  s.fd = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

std::filesystem::path file_path() {
  auto& s = sink();
  std::lock_guard lock(s.mutex);
  return s.path;
}

void close_file() {
  auto& s = sink();
  std::lock_guard lock(s.mutex);
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.path.clear();
}

void set_stdout_enabled(bool enabled) {
  auto& s = sink();
  std::lock_guard lock(s.mutex);
  s.to_stdout = enabled;
}

// Relies on the enum running from most to least severe: info (2) passes, debug (3) does not.
bool enabled(Level level) { return level <= Level::info; }

std::string format_record(std::int64_t unix_seconds, Level level, std::string_view target, std::string_view message) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, level_name(level), target, message);
}

void set_forwarder(Forwarder forward) {
  auto& s = sink();
  std::lock_guard lock(s.mutex);
  s.forward = std::move(forward);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  {
    auto& s = sink();
    Forwarder forward;
    {
      std::lock_guard lock(s.mutex);
      // Copied so that the call runs without the lock; a slow forwarder then holds up no other
      // thread's logging.
      forward = s.forward;
    }
    if (forward) {
      forward(level, target, message);
      return;
    }
  }
  auto now = std::chrono::system_clock::now();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  std::string record;
  try {
    // A sign-in link's token never reaches the log or standard output, whoever logs the link.
    std::string redacted;
    if (message.find("token=") != std::string_view::npos) {
      redacted = redact_links_in_text(message);
      // The view now points into redacted, which must therefore outlive the formatting below.
      message = redacted;
    }
    record = format_record(seconds, level, target, message);
  } catch (...) {
    return;  // a record that cannot be formatted is dropped
  }
  auto& s = sink();
  std::lock_guard lock(s.mutex);
  if (s.to_stdout) write_all(STDOUT_FILENO, record);
  if (s.fd >= 0) {
    discard_if_oversized(s);
    if (s.fd >= 0) write_all(s.fd, record);
  }
}

}  // namespace orvelle::log
