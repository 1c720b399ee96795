#include "commands/table/io/number_text.hpp"

#include <charconv>
#include <optional>
#include <string>

namespace orvelle::commands::table::io {
namespace {

// A decimal number as its significant digits (no leading or trailing zeros) and the power of ten of
// its first digit; zero has no digits.
struct Decimal {
  bool negative = false;
  std::string digits;
  long exponent = 0;
  bool operator==(const Decimal& o) const {
    return digits == o.digits && (digits.empty() || (negative == o.negative && exponent == o.exponent));
  }
};

std::optional<Decimal> parse_decimal(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  Decimal d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  long point = -1;  // digits before the decimal point
  long seen = 0;
  bool any = false;
  long leading = 0;  // zeros before the first significant digit
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '.' && point < 0) {
      point = seen;
    } else if (c >= '0' && c <= '9') {
      any = true;
      if (d.digits.empty() && c == '0') ++leading;
      else d.digits.push_back(c);
      ++seen;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  long exp10 = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i >= s.size()) return std::nullopt;
    long e = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      if (e < 100000) e = e * 10 + (s[i] - '0');
    exp10 = neg ? -e : e;
  }
  if (i != s.size()) return std::nullopt;
  if (point < 0) point = seen;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // The first significant digit stands at position `leading` of the digit run.
  d.exponent = point - leading - 1 + exp10;
  return d;
}

}  // namespace

bool shows_as_written(double value, std::string_view written) {
  auto text = parse_decimal(written);
  if (!text) return true;
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return true;
  auto shown = parse_decimal(std::string_view(buf, static_cast<std::size_t>(end - buf)));
  return !shown || *shown == *text;
}

}  // namespace orvelle::commands::table::io
