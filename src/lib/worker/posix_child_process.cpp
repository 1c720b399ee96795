/*
 * Runs a worker as a child process joined to this one by a socket pair. start_child() keeps one
 * socket in a PosixChild and gives the other to the program as a fixed descriptor, whose number is
 * the last argument; in the program, inherited_stream() turns that argument back into a stream.
 * SocketStream owns its descriptor, and PosixChild owns the process until it is reaped.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>

#include "lib/os_error.hpp"
#include "lib/worker/child_process.hpp"

extern char** environ;

namespace orvelle::worker {
namespace {

// The child's end always arrives as this descriptor number.
constexpr int child_fd = 3;

class SocketStream final : public Stream {
 public:
  explicit SocketStream(int fd) : fd_(fd) {}
  ~SocketStream() override { ::close(fd_); }

  bool read_exact(char* data, std::size_t size) override {
    while (size > 0) {
      ssize_t n = ::recv(fd_, data, size, 0);
      if (n < 0 && errno == EINTR) continue;
      // Zero means the other side has closed. A recv may also return fewer bytes than asked, hence
      // the loop.
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  bool write_all(const char* data, std::size_t size) override {
    while (size > 0) {
      // No SIGPIPE when the other side is gone: the write just fails.
      ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  // The descriptor stays open until the destructor, so a thread blocked in recv wakes up without
  // its number being reused under it.
  void shutdown() override { ::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_;
};

class PosixChild final : public ChildProcess {
 public:
  PosixChild(pid_t pid, int fd) : pid_(pid), stream_(fd) {}
  ~PosixChild() override {
    // The kill comes first, or wait() would block for as long as the program chose to run.
    kill();
    wait();
  }
  Stream& stream() override { return stream_; }
  long id() const override { return pid_; }
  void kill() override {
    std::lock_guard lock(mutex_);
    // Once reaped, the pid may belong to an unrelated process, so it must not be signalled.
    if (!reaped_) ::kill(pid_, SIGKILL);
  }
  std::string wait() override {
    std::lock_guard lock(mutex_);
    if (!reaped_) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      // Later calls return the stored text, since a process can be waited for just once.
      reaped_ = true;
      if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        how_ = "killed by signal " + std::to_string(sig) + " (" + ::strsignal(sig) + ")";
      } else {
        how_ = "exited with status " + std::to_string(WEXITSTATUS(status));
      }
    }
    return how_;
  }

 private:
  pid_t pid_;
  SocketStream stream_;
  std::mutex mutex_;
  bool reaped_ = false;
  std::string how_;
};

}  // namespace

Result<std::unique_ptr<ChildProcess>> start_child(const std::filesystem::path& program, const std::vector<std::string>& args) {
  int fds[2];
  // Close-on-exec on both: other programs this process starts never hold the stream open.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return fail(os_error_text(errno));
  int parent = fds[0], child = fds[1];
  if (child == child_fd) {  // dup2 onto itself would keep close-on-exec
    // Takes the lowest free number from 4 up, so the copy cannot land on 3 again.
    int moved = ::fcntl(child, F_DUPFD_CLOEXEC, child_fd + 1);
    ::close(child);
    child = moved;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  // The copy made by dup2 lacks close-on-exec, so descriptor 3 survives into the program while
  // both original sockets close there.
  posix_spawn_file_actions_adddup2(&actions, child, child_fd);
  std::vector<std::string> words;
  words.push_back(program.string());
  words.insert(words.end(), args.begin(), args.end());
  words.push_back(std::to_string(child_fd));
  // These pointers lead into the strings of words, which must not change until the spawn is done.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno, and it does not search PATH.
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(child);
  if (rc != 0) {
    ::close(parent);
    return fail(program.string() + ": " + os_error_text(rc));
  }
  return std::unique_ptr<ChildProcess>(new PosixChild(pid, parent));
}

Result<std::unique_ptr<Stream>> inherited_stream(std::string_view handle) {
  int fd = -1;
  auto [end, ec] = std::from_chars(handle.data(), handle.data() + handle.size(), fd);
  // The whole text must be a number and name an open descriptor: "3x" and an empty text are
  // refused.
  if (ec != std::errc() || end != handle.data() + handle.size() || ::fcntl(fd, F_GETFD) < 0)
    return fail("no worker stream named " + std::string(handle));
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return std::unique_ptr<Stream>(new SocketStream(fd));
}

}  // namespace orvelle::worker
