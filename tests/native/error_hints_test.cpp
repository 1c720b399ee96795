/*
 * Feeds sample error messages to the hint functions and compares nearly all results as whole
 * strings, so even changed punctuation in a hint fails a test. File errors, CSV text errors and
 * SQL errors each go through a describe function of their own. Messages in DuckDB's wording pass
 * through an adapt step first, which puts them into the phrases the describe functions look for.
 * Only strings go in and come out, so the tests need no host or files and can run in any order.
 */
#include <gtest/gtest.h>

#include "commands/table/errors/classify.hpp"

namespace orvelle::commands::table::errors {
namespace {

// A message can fit two hints, and then the earlier branch must win: the fourth case mentions both
// a field count and a quote, and gets the column hint. It holds no number either, so its hint has
// no "Check row" sentence.
TEST(ErrorHints, CsvFileHintsInBranchOrder) {
  struct Case {
    const char* message;
    const char* expected;
  } cases[] = {
      {"found different number of fields on row 12",
       "[sales.csv] Inconsistent column count: Some rows have a different number of columns than the header. Check row "
       "12. This often happens when data contains unescaped commas or newlines."},
      {"unmatched quote near line 3",
       "[sales.csv] Quote parsing error: Found unmatched or improperly escaped quotes in the data. Check row 3."},
      {"file is empty", "[sales.csv] The file appears to be empty or contains no valid data rows."},
      {"different number of fields and a stray quote",
       "[sales.csv] Inconsistent column count: Some rows have a different number of columns than the header. This "
       "often happens when data contains unescaped commas or newlines."},
      {"invalid utf-8 sequence", "[sales.csv] Encoding error: The file contains invalid characters. Try converting to UTF-8 encoding."},
      {"something odd at 7",
       "[sales.csv] Failed to parse CSV data at row 7. Check for formatting issues like mismatched quotes or "
       "inconsistent delimiters."},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_csv_file_error(c.message, "/any/dir/sales.csv"), c.expected) << c.message;
}

TEST(ErrorHints, CsvTextHints) {
  EXPECT_EQ(describe_csv_text_error(R"(column "price" not found)"),
            "Column 'price' not found. Check the column name spelling and case sensitivity.");
  // The bracketed detail runs from the word "column" to the end of the message, so the row appears
  // twice.
  EXPECT_EQ(describe_csv_text_error("could not parse value in column amount at row 4"),
            "CSV parsing error: Problem at row 4. Check for malformed data, mismatched quotes, or incorrect delimiters. "
            "[column: amount at row 4]");
  EXPECT_EQ(describe_csv_text_error("dtype mismatch"), "Data type mismatch: contains values that don't match the expected type.");
  EXPECT_EQ(describe_csv_text_error("Shape error"), "Data shape error: rows or columns don't match expected dimensions.");
}

TEST(ErrorHints, SqlHints) {
  EXPECT_EQ(describe_sql_error("Table 'sales' not found"),
            "Column or table 'sales' not found. Remember to use 'data' as the table name (e.g., SELECT * FROM data).");
  EXPECT_EQ(describe_sql_error("relation not found"),
            "Column or table not found. Remember to use 'data' as the table name.");
  EXPECT_EQ(describe_sql_error("syntax error near group"),
            "SQL syntax error. Check your query for typos, missing keywords, or incorrect punctuation.");
  EXPECT_EQ(describe_sql_error("syntax error at position 17"),
            "SQL syntax error. Check your query for typos, missing keywords, or incorrect punctuation. Error near position 17.");
  // The message also contains "type", yet the not-found hint has to win.
  EXPECT_EQ(describe_sql_error("column 'x' not found while checking type"),
            "Column or table 'x' not found. Remember to use 'data' as the table name (e.g., SELECT * FROM data).");
  // The "ComputeError: " prefix is dropped before the length is measured; 197 bytes plus the three
  // dots make 200.
  std::string long_message = "ComputeError: " + std::string(300, 'e');
  EXPECT_EQ(describe_sql_error(long_message), "SQL error: " + std::string(197, 'e') + "...");
  // Each "ä" takes two bytes, so the text has 204. A cut after 197 would keep half of the first
  // one, so the cut moves back to 196.
  std::string umlauts = std::string(196, 'a') + "ääää";  // byte 197 falls inside a character
  EXPECT_EQ(clean_engine_message(umlauts), std::string(196, 'a') + "...");
}

TEST(ErrorHints, DuckDbWordingIsAdapted) {
  EXPECT_EQ(describe_sql_error(adapt_engine_message(
                "Catalog Error: Table with name sales does not exist!\nDid you mean \"data\"?\n\nLINE 1: SELECT * FROM sales")),
            "Column or table 'sales' not found. Remember to use 'data' as the table name (e.g., SELECT * FROM data).");
  EXPECT_EQ(describe_sql_error(adapt_engine_message(
                "Parser Error: syntax error at or near \"FORM\"\n\nLINE 1: SELECT * FORM data\n                 ^")),
            "SQL syntax error. Check your query for typos, missing keywords, or incorrect punctuation. Error near position 10.");
  EXPECT_NE(adapt_csv_file_message("CSV Error on Line: 3\nExpected Number of Columns: 2 Found: 3\n\nPossible Solution: x")
                .find("different number of fields"),
            std::string::npos);
  // Everything from "Possible Solution" on goes, and so does the blank line before it.
  EXPECT_EQ(adapt_engine_message("CSV Error on Line: 3\nbad\n\nPossible Solution: enable x\n  file = y"), "CSV Error on Line: 3\nbad");
}

}  // namespace
}  // namespace orvelle::commands::table::errors
