// The byte-by-byte record walk: the reference every vector kernel must agree
// with.
#include "commands/table/io/record_scan_kernels.hpp"

namespace orvelle::commands::table::io::kernels {

ScanStep scan_scalar(const char *data, std::size_t size, std::uint64_t want, bool quoted, ScanState &state) {
  ScanStep out;
  if (want == 0) return out;
  for (std::size_t i = 0; i < size; ++i) {
    char c = data[i];
    if (c == '\n') {
      ++out.lines;
      // Reached only with quoting on, since nothing else sets the flag: the line is counted but
      // the record goes on.
      if (state.in_quotes) continue;
      if (state.nonblank) {
        state.nonblank = false;
        if (++out.records == want) {
          // Blank lines after the wanted record stay unread: for "a\n\nb\n" and a want of 1,
          // consumed is 2.
          out.consumed = i + 1;
          return out;
        }
      }
    } else if (c == '"' && quoted) {
      state.in_quotes = !state.in_quotes;
      // A quote is itself solid, so a record of just "" counts.
      state.nonblank = true;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      state.nonblank = true;
    }
  }
  out.consumed = size;
  return out;
}

}  // namespace orvelle::commands::table::io::kernels
