#pragma once
// The platform's part of a worker process: start a program with one end of a private byte stream, read
// and write that stream, stop the program and learn how it ended. POSIX provides it here
// (posix_child_process.cpp, a socket pair and posix_spawn); another platform supplies its own file.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace orvelle::worker {

class Stream {
 public:
  virtual ~Stream() = default;
  // False at the end of the stream or on an error; a partial read is an error.
  virtual bool read_exact(char* data, std::size_t size) = 0;
  virtual bool write_all(const char* data, std::size_t size) = 0;
  // Ends both directions, so a reader blocked on the stream returns.
  virtual void shutdown() = 0;
};

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;  // kills the program if it still runs, and reaps it
  virtual Stream& stream() = 0;
  virtual long id() const = 0;
  virtual void kill() = 0;
  // Waits until the program has ended; how it ended, in words ("killed by signal 11 (Segmentation
  // fault)", "exited with status 1").
  virtual std::string wait() = 0;
};

// Starts `program` with `args` followed by the text that names the program's end of a new stream. Its
// standard output goes to standard error (the parent's standard output may carry results).
Result<std::unique_ptr<ChildProcess>> start_child(const std::filesystem::path& program, const std::vector<std::string>& args);

// In the started program: its end of the stream, from the text it was given. The stream ends when the
// parent does, however it ends, so a worker that reads it to the end never outlives the app.
Result<std::unique_ptr<Stream>> inherited_stream(std::string_view handle);

}  // namespace orvelle::worker
