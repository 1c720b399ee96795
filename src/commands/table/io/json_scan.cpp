#include "commands/table/io/json_scan.hpp"

#include "lib/os_error.hpp"

#include <cstring>
#include <regex>
#include <vector>

#include "engine/temp_file.hpp"

namespace orvelle::commands::table::io {
namespace {

std::string too_deep() {
  return "values are nested more than " + std::to_string(max_json_depth) + " levels deep";
}

std::string fault_text(JsonArrayFault fault) {
  switch (fault) {
    case JsonArrayFault::not_an_array:
      return "the file does not hold a JSON array";
    case JsonArrayFault::text_after_end:
      return "unexpected text after the end of the JSON array";
    case JsonArrayFault::too_deep:
      return too_deep();
    case JsonArrayFault::none:
      break;
  }
  return "";
}

// A JSON array file's top-level elements, front to back, found by the vector scan.
class ArrayWalk {
 public:
  explicit ArrayWalk(const std::filesystem::path& file) : reader_(file) {
    if (!reader_.ok()) error_ = os_error_text();
  }
  const std::string& error() const { return error_; }

  // Passes over up to `count` elements; answers how many.
  Result<std::uint64_t> skip(std::uint64_t count) {
    std::uint64_t done = 0;
    while (done < count && more()) {
      auto step = scan_json_array(buf_->data() + pos_, end_ - pos_, count - done, state_);
      if (step.fault != JsonArrayFault::none) return fail(fault_text(step.fault));
      pos_ += step.consumed;
      done += step.elements;
    }
    if (!error_.empty()) return fail(error_);
    return done;
  }

  // Appends up to `count` elements, each on a line of its own; answers how many.
  Result<std::uint64_t> take(std::uint64_t count, std::string& out) {
    std::uint64_t taken = 0;
    std::size_t element_from = 0;  // where the element being cut starts in `out`
    bool started = false;
    while (taken < count && more()) {
      auto step = scan_json_array(buf_->data() + pos_, end_ - pos_, 1, state_);
      if (step.fault != JsonArrayFault::none) return fail(fault_text(step.fault));
      std::size_t from = pos_;
      if (step.last_start != SIZE_MAX) {
        from = pos_ + step.last_start;
        element_from = out.size();
        started = true;
      }
      // An element ends at the byte before the comma or bracket that ends it.
      std::size_t to = step.elements == 1 ? pos_ + step.consumed - 1 : end_;
      if (started) {
        // Raw line breaks can only be white space between tokens in valid JSON.
        for (std::size_t i = from; i < to; ++i) out.push_back((*buf_)[i] == '\n' || (*buf_)[i] == '\r' ? ' ' : (*buf_)[i]);
      }
      pos_ += step.consumed;
      if (step.elements == 1) {
        out.push_back('\n');
        ++taken;
        started = false;
      }
    }
    if (!error_.empty()) return fail(error_);
    if (started) out.resize(element_from);  // an element the file ends within is no element
    return taken;
  }

  // At the end of the file: whether the array was whole.
  Status finish() {
    if (!error_.empty()) return fail(error_);
    if (state_.phase == JsonArrayState::Phase::before) return fail("the file is empty, not a JSON array");
    if (state_.phase != JsonArrayState::Phase::after) return fail("the JSON array ends before its closing bracket");
    return ok_status();
  }

 private:
  // Whether there are bytes to scan, reading the next block when the last is used up.
  bool more() {
    if (pos_ < end_) return true;
    if (eof_ || !error_.empty()) return false;
    auto n = reader_.next(*buf_);
    if (!n) {
      error_ = n.error();
      return false;
    }
    pos_ = 0;
    end_ = *n;
    if (first_ && end_ >= 3 && std::memcmp(buf_->data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;  // a UTF-8 byte order mark
    first_ = false;
    eof_ = end_ == 0;
    return pos_ < end_;
  }

  BlockReader reader_;
  std::string error_;
  BorrowedReadBuffer buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool first_ = true;
  JsonArrayState state_;
};

// Elements [skip, skip + count) of the array, cut out by `walk`, and how many it passed over first
// (fewer than `skip` when the array is shorter).
struct Cut {
  std::uint64_t skipped = 0;
  RecordSlice slice;
};
Result<Cut> cut_elements(ArrayWalk& walk, std::uint64_t skip, std::uint64_t count) {
  if (!walk.error().empty()) return fail(walk.error());
  Cut out;
  auto skipped = walk.skip(skip);
  if (!skipped) return fail(skipped.error());
  out.skipped = *skipped;
  auto taken = walk.take(*skipped == skip ? count : 0, out.slice.records);
  if (!taken) return fail(taken.error());
  out.slice.taken = *taken;
  return out;
}

}  // namespace

Status check_json_depth(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > max_json_depth) return fail(too_deep());
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return ok_status();
}

Result<std::uint64_t> count_json_array(const std::filesystem::path& file) {
  auto counted = count_and_slice_json_array(file, 0, 0);
  if (!counted) return fail(counted.error());
  return counted->total;
}

Result<RecordSlice> slice_json_array(const std::filesystem::path& file, std::uint64_t skip, std::uint64_t count) {
  ArrayWalk walk(file);
  auto cut = cut_elements(walk, skip, count);
  if (!cut) return fail(cut.error());
  // Stopping early leaves the rest unchecked; a broken tail is found when the whole array is counted.
  if (cut->skipped < skip || cut->slice.taken < count)
    if (auto whole = walk.finish(); !whole) return fail(whole.error());
  return std::move(cut->slice);
}

Result<CountedSlice> count_and_slice_json_array(const std::filesystem::path& file, std::uint64_t skip,
                                                std::uint64_t count) {
  ArrayWalk walk(file);
  auto cut = cut_elements(walk, skip, count);
  if (!cut) return fail(cut.error());
  auto rest = walk.skip(UINT64_MAX);
  if (!rest) return fail(rest.error());
  if (auto whole = walk.finish(); !whole) return fail(whole.error());
  return CountedSlice{cut->skipped + cut->slice.taken + *rest, std::move(cut->slice)};
}

Result<Schema> json_schema(engine::Connection& con, const std::filesystem::path& file, bool lines) {
  auto head = lines ? slice_lines(file, 0, 100) : slice_json_array(file, 0, 100);
  if (!head) return fail(head.error());
  if (head->taken == 0) return Schema{};
  // The engine infers the types from these records; a deep one would take the whole process down.
  if (auto depth = check_json_depth(head->records); !depth) return fail(depth.error());
  auto sample = engine::TempFile::create(head->records, "sample.jsonl");
  if (!sample) return fail(sample.error());
  sample->stands_for(file);
  auto schema = describe(con, read_json_expression(sample->path(), true, 100));
  if (!schema) return fail(renumber_json_lines(schema.error(), lines));
  return schema;
}

std::string renumber_json_lines(const std::string& message, bool lines) {
  static const std::regex line(R"(in line (\d+))");
  std::smatch m;
  if (!std::regex_search(message, m, line)) return message;
  std::uint64_t n = std::stoull(m[1].str());
  if (n > 1) --n;
  return m.prefix().str() + (lines ? "in line " : "in record ") + std::to_string(n) + m.suffix().str();
}

std::string columns_argument(const Schema& schema) {
  std::string out = "{";
  for (std::size_t i = 0; i < schema.names.size(); ++i)
    out += (i ? ", " : "") + engine::quote_literal(schema.names[i]) + ": " + engine::quote_literal(schema.types[i]);
  return out + "}";
}

}  // namespace orvelle::commands::table::io
