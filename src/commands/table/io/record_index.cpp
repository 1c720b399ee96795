/*
 * Caches record marks in memory as a recency-ordered list plus a hash map from key to list node. A
 * hit in find moves its entry to the front and keep inserts there, so eviction takes from the
 * back. The list, the map and the byte total describe the same entries, so each insertion or
 * removal must update all three under the lock.
 */
#include "commands/table/io/record_index.hpp"

namespace orvelle::commands::table::io {
namespace {

// The one-character kind comes first, so the same path under two kinds has two entries that cannot
// collide.
std::string key_of(const std::string& path, char kind) { return std::string(1, kind) + path; }

std::size_t size_of(const std::string& key, const RecordMarks& marks) {
  // Counts capacity, not size, which is why keep shrinks the vector first: a 40-byte key with
  // 1,000 marks is charged 40 + 8,000 + 128 = 8,168 bytes.
  return key.size() + marks.offsets.capacity() * sizeof(std::uint64_t) + 128;  // the rest: list and map nodes
}

}  // namespace

FileStamp stamp_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

RecordIndex& RecordIndex::run() {
  static RecordIndex index;
  return index;
}

std::optional<RecordMarks> RecordIndex::find(const std::string& path, char kind, const FileStamp& stamp) {
  std::lock_guard lock(mutex_);
  auto it = by_key_.find(key_of(path, kind));
  if (it == by_key_.end()) return std::nullopt;
  if (it->second->stamp != stamp) {  // another version of the file: what was learned no longer holds
    used_ -= it->second->bytes;
    // The list node goes first because its iterator is read through the map entry, which the next
    // line destroys.
    entries_.erase(it->second);
    by_key_.erase(it);
    return std::nullopt;
  }
  // Splicing relinks the node without moving it, so the iterator stored in the map stays valid.
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->marks;
}

void RecordIndex::keep(const std::string& path, char kind, const FileStamp& stamp, RecordMarks marks) {
  std::lock_guard lock(mutex_);
  std::string key = key_of(path, kind);
  auto it = by_key_.find(key);
  if (it != by_key_.end()) {
    Entry& old = *it->second;
    if (old.stamp == stamp && old.marks.header_end == marks.header_end) {
      // A shorter walk must not shorten the known marks, so the longer list wins; totals are
      // filled in only where the new walk has none.
      if (old.marks.offsets.size() > marks.offsets.size()) marks.offsets = std::move(old.marks.offsets);
      if (!marks.records) marks.records = old.marks.records;
      if (!marks.lines) marks.lines = old.marks.lines;
    }
    used_ -= old.bytes;
    entries_.erase(it->second);
    by_key_.erase(it);
  }
  marks.offsets.shrink_to_fit();
  std::size_t bytes = size_of(key, marks);
  entries_.push_front(Entry{key, stamp, std::move(marks), bytes});
  by_key_[key] = entries_.begin();
  used_ += bytes;
  drop_over_budget();
}

void RecordIndex::drop_over_budget() {
  // The newest entry stays even alone over the bound: the walk that made it is what the next page needs.
  while (used_ > budget_ && entries_.size() > 1) {
    used_ -= entries_.back().bytes;
    by_key_.erase(entries_.back().key);
    entries_.pop_back();
  }
}

void RecordIndex::set_budget(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  budget_ = bytes;
  drop_over_budget();
}

std::size_t RecordIndex::bytes() const {
  std::lock_guard lock(mutex_);
  return used_;
}

bool RecordIndex::holds(const std::string& path, char kind) const {
  std::lock_guard lock(mutex_);
  return by_key_.count(key_of(path, kind)) != 0;
}

void RecordIndex::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  by_key_.clear();
  used_ = 0;
}

}  // namespace orvelle::commands::table::io
