// The byte-by-byte walk over a JSON array: the reference every vector kernel must agree with.
#include "commands/table/io/json_array_scan_kernels.hpp"

namespace orvelle::commands::table::io::kernels {

JsonArrayStep json_scalar(const char* data, std::size_t size, std::uint64_t want, JsonArrayState& state) {
  using Phase = JsonArrayState::Phase;
  JsonArrayStep out;
  if (want == 0) return out;
  for (std::size_t i = 0; i < size; ++i) {
    char c = data[i];
    bool escaped = state.escaped;
    state.escaped = c == '\\' && !escaped;
    if (state.phase != Phase::element) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      if (state.phase == Phase::before) {
        if (c != '[') {
          out.consumed = i;
          out.fault = JsonArrayFault::not_an_array;
          return out;
        }
        state.phase = Phase::between;
        continue;
      }
      if (state.phase == Phase::after) {
        out.consumed = i;
        out.fault = JsonArrayFault::text_after_end;
        return out;
      }
      if (c == ']') {  // between: the array closes (after "[" or a trailing comma)
        state.phase = Phase::after;
        continue;
      }
      state.phase = Phase::element;  // this byte begins an element and is read as its first
      state.depth = 0;
      out.last_start = i;
    }
    if (state.in_string) {
      if (c == '"' && !escaped) state.in_string = false;
    } else if (c == '"') {
      if (!escaped) state.in_string = true;
    } else if (c == '{' || c == '[') {
      if (++state.depth >= static_cast<std::uint32_t>(max_json_depth)) {
        out.consumed = i;
        out.fault = JsonArrayFault::too_deep;
        return out;
      }
    } else if (c == '}' || c == ']' || c == ',') {
      if (state.depth > 0) {
        if (c != ',') --state.depth;
        continue;
      }
      state.phase = c == ',' ? Phase::between : Phase::after;
      if (++out.elements == want) {
        out.consumed = i + 1;
        return out;
      }
    }
  }
  out.consumed = size;
  return out;
}

}  // namespace orvelle::commands::table::io::kernels
