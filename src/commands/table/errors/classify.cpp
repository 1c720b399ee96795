/*
 * Turns engine messages into user hints in two steps that the caller chains. The adapt functions
 * first add key words and positions to the engine's text, and the describe functions then search
 * for those words and pick a hint. Words are matched case-sensitively and the first matching
 * branch wins, so the order of the tests is part of the behaviour. Row, column and position come
 * from regex lists that are also tried in order.
 */
#include "commands/table/errors/classify.hpp"

#include <filesystem>
#include <regex>
#include <vector>

namespace orvelle::commands::table::errors {
namespace {

using std::regex;

// Returns group 1 of the first pattern in the list that matches, even if a later pattern matches
// earlier in the text. A nonzero max_len also trims the group and moves on to the next pattern
// when the result is empty or longer than max_len bytes; with 0 the group is returned as matched.
std::optional<std::string> first_group(std::string_view message, const std::vector<regex>& patterns,
                                       std::size_t max_len = 0) {
  std::string text(message);
  for (const auto& re : patterns) {
    std::smatch m;
    if (!std::regex_search(text, m, re)) continue;
    std::string group = m[1].str();
    if (max_len) {
      auto b = group.find_first_not_of(" \t\r\n");
      auto e = group.find_last_not_of(" \t\r\n");
      group = b == std::string::npos ? "" : group.substr(b, e - b + 1);
      if (group.empty() || group.size() > max_len) continue;
    }
    return group;
  }
  return std::nullopt;
}

bool has(std::string_view message, std::string_view word) { return message.find(word) != std::string_view::npos; }

// A path that ends in a slash has an empty filename, so the whole path is shown instead.
std::string file_name(std::string_view path) {
  std::string name = std::filesystem::path(std::string(path)).filename().string();
  return name.empty() ? std::string(path) : name;
}

std::optional<std::string> find_position(std::string_view message) {
  static const std::vector<regex> patterns = {regex(R"(position\s*[#:]?\s*(\d+))", regex::icase),
                                              regex(R"(offset\s*[#:]?\s*(\d+))", regex::icase),
                                              regex(R"(at\s+char\s*(\d+))", regex::icase)};
  return first_group(message, patterns);
}

// The first quoted text wins over a "name = x" form. That is why adapt_engine_message puts the
// missing name, in quotes, at the front of the message.
std::optional<std::string> find_object_name(std::string_view message) {
  static const std::vector<regex> patterns = {regex(R"(['"`]([^'"`]+)['"`])"), regex(R"(name\s*[=:]\s*(\w+))")};
  return first_group(message, patterns);
}

}  // namespace

std::optional<std::string> find_row_number(std::string_view message) {
  static const std::vector<regex> patterns = {
      regex(R"(row\s*[#:]?\s*(\d+))", regex::icase), regex(R"(line\s*[#:]?\s*(\d+))", regex::icase),
      regex(R"(at\s+(\d+))", regex::icase), regex(R"(record\s*[#:]?\s*(\d+))", regex::icase)};
  return first_group(message, patterns);
}

// Unlike the row patterns these are case-sensitive. For "column 'price' not found" the first
// pattern stops at the closing quote and gives price; a capture over 99 bytes is passed over as
// not being a name.
std::optional<std::string> find_column_name(std::string_view message) {
  static const std::vector<regex> patterns = {regex(R"(column\s*['":]?\s*['"]?([^'",:]+)['"]?)"),
                                              regex(R"(['"]([^'"]+)['"]\s*(?:not found|column))"),
                                              regex(R"(field\s*['":]?\s*['"]?([^'",:]+)['"]?)")};
  return first_group(message, patterns, 99);
}

std::string clean_engine_message(std::string_view message) {
  std::string text(message);
  for (std::string_view prefix : {"ComputeError:", "InvalidOperation:", "SchemaFieldNotFound:", "Io:"}) {
    // After an erase the rest of the text has moved down to the same index, so the search resumes
    // there without stepping forward.
    for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at))
      text.erase(at, prefix.size());
  }
  auto b = text.find_first_not_of(" \t\r\n");
  auto e = text.find_last_not_of(" \t\r\n");
  text = b == std::string::npos ? "" : text.substr(b, e - b + 1);
  if (text.size() > 200) {
    // 197 bytes plus the three dots make 200. If byte 197 is a UTF-8 continuation byte, the cut
    // moves back to the start of that character, so no character is split and the result may be a
    // little shorter.
    std::size_t cut = 197;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut) + "...";
  }
  return text;
}

// The column count test comes before the quote test, so a message that mentions both gets the
// column hint. The row is added only in the branches where it helps to find the spot, not for
// encoding or empty files.
std::string describe_csv_file_error(std::string_view message, std::string_view path) {
  auto row = find_row_number(message);
  std::string hint;
  if (has(message, "different number of fields") || has(message, "column count")) {
    hint = "Inconsistent column count: Some rows have a different number of columns than the header.";
    if (row) hint += " Check row " + *row + ".";
    hint += " This often happens when data contains unescaped commas or newlines.";
  } else if (has(message, "quote") || has(message, "Quote")) {
    hint = "Quote parsing error: Found unmatched or improperly escaped quotes in the data.";
    if (row) hint += " Check row " + *row + ".";
  } else if (has(message, "utf") || has(message, "UTF") || has(message, "encoding")) {
    hint = "Encoding error: The file contains invalid characters. Try converting to UTF-8 encoding.";
  } else if (has(message, "empty")) {
    hint = "The file appears to be empty or contains no valid data rows.";
  } else {
    hint = "Failed to parse CSV data";
    if (row) hint += " at row " + *row;
    hint += ". Check for formatting issues like mismatched quotes or inconsistent delimiters.";
  }
  return "[" + file_name(path) + "] " + hint;
}

// The "type" test runs first, so a message with both "type" and "not found" is reported as a
// mismatch. A message that fits no branch is passed on, cleaned and shortened.
std::string describe_csv_text_error(std::string_view message) {
  auto row = find_row_number(message);
  auto column = find_column_name(message);
  std::string out;
  if (has(message, "type")) {
    out = "Data type mismatch: ";
    if (column) out += "Column '" + *column + "' ";
    out += "contains values that don't match the expected type.";
  } else if (has(message, "not found") || has(message, "NotFound")) {
    out = column ? "Column '" + *column + "' not found. Check the column name spelling and case sensitivity."
                 : "Column not found. Check the column name spelling and case sensitivity.";
  } else if (has(message, "parse") || has(message, "Parse")) {
    out = "CSV parsing error: ";
    if (row) out += "Problem at row " + *row + ". ";
    out += "Check for malformed data, mismatched quotes, or incorrect delimiters.";
  } else if (has(message, "shape") || has(message, "Shape")) {
    out = "Data shape error: rows or columns don't match expected dimensions.";
  } else {
    out = clean_engine_message(message);
  }
  if (row && !has(message, "row " + *row)) out += " (at row " + *row + ")";
  if (column && !has(message, "'" + *column + "'") && !has(message, "\"" + *column + "\""))
    out += " [column: " + *column + "]";
  return out;
}

// "not found" is tested before "syntax" and "type", so an adapted message for a missing table ends
// here whatever else the engine wrote after it.
std::string describe_sql_error(std::string_view message) {
  if (has(message, "not found") || has(message, "NotFound")) {
    auto name = find_object_name(message);
    return name ? "Column or table '" + *name +
                      "' not found. Remember to use 'data' as the table name (e.g., SELECT * FROM data)."
                : "Column or table not found. Remember to use 'data' as the table name.";
  }
  if (has(message, "syntax") || has(message, "Syntax")) {
    std::string out = "SQL syntax error. Check your query for typos, missing keywords, or incorrect punctuation.";
    if (auto position = find_position(message)) out += " Error near position " + *position + ".";
    return out;
  }
  if (has(message, "type"))
    return "Type mismatch in SQL operation. Ensure you're comparing compatible data types (e.g., don't compare text "
           "to numbers without conversion).";
  if (has(message, "aggregate") || has(message, "group"))
    return "Aggregation error. When using GROUP BY, all selected columns must either be in the GROUP BY clause or use "
           "aggregate functions (SUM, COUNT, AVG, etc.).";
  return "SQL error: " + clean_engine_message(message);
}

// A missing table or function returns at once with the full engine text behind the new first
// sentence. The other messages go on through the conversion, caret and trimming steps.
std::string adapt_engine_message(std::string_view message) {
  std::string text(message);
  std::smatch m;
  // "Table with name X does not exist" (a table other than "data"): say it is not found, naming it first.
  static const regex missing_table(R"(Table with name ([^\s!]+) does not exist)");
  if (std::regex_search(text, m, missing_table)) return "Table '" + m[1].str() + "' not found. " + text;
  static const regex missing_function(R"(Scalar Function with name ([^\s!]+) does not exist|Function with name ([^\s!]+) does not exist)");
  // Exactly one of the two groups takes part in a match: group 1 for a scalar function, group 2
  // for any other wording before "Function with name".
  if (std::regex_search(text, m, missing_function))
    return "Function '" + (m[1].matched ? m[1].str() : m[2].str()) + "' not found. " + text;
  // The added words contain "type", which is what the type branches of the describe functions
  // search for.
  if (has(text, "Conversion Error") || has(text, "Could not convert")) text += " (type mismatch)";
  // The parser marks the spot with a caret under "LINE n: ..."; give it as a position.
  static const regex caret(R"(LINE (\d+): ([^\n]*)\n( *)\^)");
  if (has(text, "syntax error") && std::regex_search(text, m, caret)) {
    std::size_t prefix = std::string("LINE ").size() + m[1].length() + 2;
    std::size_t column = static_cast<std::size_t>(m[3].length()) >= prefix ? m[3].length() - prefix : 0;
    text += " (position " + std::to_string(column + 1) + ")";
  }
  // CSV errors end in advice and a dump of the reader's options: keep what went wrong, and where.
  for (std::string_view tail : {"\n\nPossible Solution", "\nPossible Solution", "\n  file = "}) {
    // The form with two line feeds is tried first; the shorter one would leave a line feed at the
    // end of the text.
    if (auto at = text.find(tail); at != std::string::npos) text.erase(at);
  }
  return text;
}

// The key words are added after adapt_engine_message has trimmed the tail, so they cannot be cut
// off with it. They lead describe_csv_file_error to its column count and encoding hints.
std::string adapt_csv_file_message(std::string_view message) {
  std::string text = adapt_engine_message(message);
  if (has(text, "Expected Number of Columns")) text += " (different number of fields)";
  if (has(text, "Invalid unicode") || has(text, "invalid unicode")) text += " (invalid UTF-8 encoding)";
  return text;
}

}  // namespace orvelle::commands::table::errors
