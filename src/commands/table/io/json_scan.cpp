#include "commands/table/io/json_scan.hpp"

#include "lib/os_error.hpp"
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <vector>

#include "engine/temp_file.hpp"

namespace orvelle::commands::table::io {
namespace {

std::string too_deep() {
  return "values are nested more than " + std::to_string(max_json_depth) + " levels deep";
}

// Calls on_element(bytes) for each top-level element; stops early when it returns false.
template <class OnElement>
Status walk_array(const std::filesystem::path& file, OnElement on_element) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::vector<char> buf(1 << 20);
  enum class State { before, between, element, after } state = State::before;
  bool in_string = false;
  bool escaped = false;
  int depth = 0;
  bool first = true;
  std::string element;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) break;
    const char* p = buf.data();
    const char* end = p + n;
    if (first && n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;  // a UTF-8 byte order mark
    first = false;
    const char* start = p;  // start of the element part in this block
    for (; p < end; ++p) {
      char c = *p;
      if (state == State::element) {
        if (in_string) {
          if (escaped) {
            escaped = false;
          } else if (c == '\\') {
            escaped = true;
          } else if (c == '"') {
            in_string = false;
          } else {
            // Skip ahead to the next quote or backslash.
            const char* q = p + 1;
            while (q < end && *q != '"' && *q != '\\') ++q;
            p = q - 1;
          }
          continue;
        }
        if (c == '"') {
          in_string = true;
        } else if (c == '{' || c == '[') {
          if (++depth >= max_json_depth) return fail(too_deep());  // the array itself is one level
        } else if (c == '}' || c == ']') {
          if (depth == 0) {  // the array closes
            element.append(start, static_cast<std::size_t>(p - start));
            if (!on_element(std::string_view(element))) return ok_status();
            element.clear();
            state = State::after;
            continue;
          }
          --depth;
        } else if (c == ',' && depth == 0) {
          element.append(start, static_cast<std::size_t>(p - start));
          if (!on_element(std::string_view(element))) return ok_status();
          element.clear();
          state = State::between;
        }
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      if (state == State::before) {
        if (c != '[') return fail("the file does not hold a JSON array");
        state = State::between;
      } else if (state == State::between) {
        if (c == ']') {
          state = State::after;
          continue;
        }
        state = State::element;
        depth = 0;
        start = p;
        --p;  // look at this byte again as part of the element
      } else {
        return fail("unexpected text after the end of the JSON array");
      }
    }
    if (state == State::element) element.append(start, static_cast<std::size_t>(end - start));
  }
  if (state == State::before) return fail("the file is empty, not a JSON array");
  if (state != State::after) return fail("the JSON array ends before its closing bracket");
  return ok_status();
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
  std::uint64_t count = 0;
  auto status = walk_array(file, [&](std::string_view) {
    ++count;
    return true;
  });
  if (!status) return fail(status.error());
  return count;
}

Result<RecordSlice> slice_json_array(const std::filesystem::path& file, std::uint64_t skip, std::uint64_t count) {
  RecordSlice out;
  std::uint64_t seen = 0;
  auto status = walk_array(file, [&](std::string_view element) {
    if (seen++ < skip) return true;
    if (out.taken >= count) return false;
    // Raw line breaks can only be white space between tokens in valid JSON.
    for (char c : element) out.records.push_back(c == '\n' || c == '\r' ? ' ' : c);
    out.records.push_back('\n');
    ++out.taken;
    return out.taken < count;
  });
  // Stopping early leaves the rest unchecked; a broken tail is found when the whole array is counted.
  if (!status) return fail(status.error());
  return out;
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
