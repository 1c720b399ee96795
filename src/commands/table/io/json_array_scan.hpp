#pragma once
// Finding where the top-level elements of a JSON array end, at scanning speed, without parsing them.
// An element ends at a comma or a closing bracket outside strings at its own top level. A quote after an
// odd run of backslashes is escaped wherever it stands (inside strings that is JSON's own rule; outside
// one it only happens in text that is not JSON), so the string state of a 64-byte block is the prefix
// XOR of its unescaped quotes, as in the record scan. The scalar walk is the reference the vector
// kernels are tested against.
#include <cstddef>
#include <cstdint>

#include "commands/table/io/record_scan.hpp"

namespace orvelle::commands::table::io {

// Deeper JSON is refused before the engine sees it: the engine describes nested types recursively, and
// tens of thousands of levels run past a thread's stack.
inline constexpr int max_json_depth = 1000;

// Where a scan stands between two blocks of the same file.
struct JsonArrayState {
  enum class Phase : std::uint8_t {
    before,   // before the opening bracket
    between,  // after the opening bracket or a comma: white space, then an element or the closing bracket
    element,  // within an element
    after,    // past the closing bracket: white space only
  };
  Phase phase = Phase::before;
  bool in_string = false;
  bool escaped = false;     // the next byte follows an escaping backslash
  std::uint32_t depth = 0;  // brackets open within the current element
};

enum class JsonArrayFault : std::uint8_t {
  none,
  not_an_array,    // something other than white space before the opening bracket
  text_after_end,  // something other than white space after the closing bracket
  too_deep,        // an element nests max_json_depth levels (the array itself is one)
};

struct JsonArrayStep {
  std::size_t consumed = 0;          // bytes passed: just past the byte that ended the last element
                                     // wanted, or all; at a fault, up to the byte at fault
  std::uint64_t elements = 0;        // elements ended within those bytes
  std::size_t last_start = SIZE_MAX; // where the last element begun within those bytes starts
  JsonArrayFault fault = JsonArrayFault::none;
};

// Scans `data` until `want` elements have ended, the bytes run out or a fault. `state` carries over to
// the next block of the same file.
JsonArrayStep scan_json_array(const char* data, std::size_t size, std::uint64_t want, JsonArrayState& state);

// The same with a given kernel, which the CPU must support (record_scan.hpp tells which it does).
JsonArrayStep scan_json_array_with(ScanKernel kernel, const char* data, std::size_t size, std::uint64_t want,
                                   JsonArrayState& state);

}  // namespace orvelle::commands::table::io
