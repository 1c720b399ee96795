#pragma once
// Whether a number read from a file can travel as a JSON number without showing something other than
// what the file says: a reader of the JSON parses it to the nearest double and shows that double's
// shortest form, so digits a double cannot hold would change.
#include <cstdint>
#include <string_view>

namespace orvelle::commands::table::io {

// Integers beyond ±2^53 are not all doubles: they travel as text.
inline constexpr std::int64_t exact_integer_limit = std::int64_t{1} << 53;

// True when `written` (the file's text of a number) and `value` (what it was read as) have the same
// significant digits and magnitude, so "2.50" and 2.5 agree while "12345678901234567890" and
// 1.2345678901234567e19 do not. Text that is not a plain decimal number is left to the number.
bool shows_as_written(double value, std::string_view written);

}  // namespace orvelle::commands::table::io
