#pragma once
// Where every 65,536th record of a file ends, kept for the run, so a deep page seeks to the nearest mark
// and walks at most one interval instead of the whole file again. An entry belongs to one version of a
// file (device, inode, size, modification time) and is dropped when any of them differs; the entries
// share a memory bound, and the least recently used files are dropped first.
#include <sys/stat.h>

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvelle::commands::table::io {

struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const struct stat& st);

struct RecordMarks {
  std::uint64_t header_end = 0;          // where the first data record may start (0 for a file without a header)
  std::vector<std::uint64_t> offsets;    // offsets[i]: just past the first i * step data records
  std::optional<std::uint64_t> records;  // the data records of the whole file, once a walk reached its end
  std::optional<std::uint64_t> lines;    // the file's physical lines, once a pass from the start counted them
};

class RecordIndex {
 public:
  static constexpr std::uint64_t step = 65536;
  static constexpr std::size_t default_budget = 16u << 20;

  explicit RecordIndex(std::size_t budget_bytes = default_budget) : budget_(budget_bytes) {}
  // The run's own, shared by every command.
  static RecordIndex& run();

  // The marks of this version of the file (`kind` tells CSV records from plain lines); a stale entry is dropped.
  std::optional<RecordMarks> find(const std::string& path, char kind, const FileStamp& stamp);
  // Keeps what a walk learned, merged with what is already known of the same version.
  void keep(const std::string& path, char kind, const FileStamp& stamp, RecordMarks marks);

  void set_budget(std::size_t bytes);
  std::size_t bytes() const;
  bool holds(const std::string& path, char kind) const;
  void clear();

 private:
  struct Entry {
    std::string key;
    FileStamp stamp;
    RecordMarks marks;
    std::size_t bytes = 0;
  };
  void drop_over_budget();  // with the lock held

  mutable std::mutex mutex_;
  std::size_t budget_;
  std::size_t used_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> by_key_;
};

}  // namespace orvelle::commands::table::io
