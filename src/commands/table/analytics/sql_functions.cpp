/*
 * Keeps the catalogue of SQL names offered to the agent and defines, on a given connection, the
 * macros that make some of those names work. The two tables are separate and nothing checks one
 * against the other, so a catalogue name that DuckDB lacks or reads differently needs a macro
 * added by hand. run_sql_reading installs the macros after creating the "data" view and before it
 * locks the connection down and runs the user's query.
 */
#include "commands/table/analytics/sql_functions.hpp"

namespace orvelle::commands::table::analytics {

// The list is built on the first call and shared by later ones. Its string views point at
// literals, so they stay valid for the whole run; an entry made from a temporary string would
// dangle.
const std::vector<FunctionList>& sql_function_lists() {
  static const std::vector<FunctionList> lists = {
      {"SQL Clauses", {"SELECT", "DISTINCT", "FROM", "JOIN", "WHERE", "GROUP BY", "HAVING", "ORDER BY", "LIMIT", "OFFSET"}},
      {"Aggregation", {"AVG", "CORR", "COUNT", "COVAR", "FIRST", "LAST", "MAX", "MEDIAN", "MIN", "QUANTILE_CONT",
                       "QUANTILE_DISC", "STDDEV", "SUM", "VARIANCE"}},
      {"Array Functions", {"ARRAY_AGG", "ARRAY_CONTAINS", "ARRAY_GET", "ARRAY_LENGTH", "ARRAY_LOWER", "ARRAY_MEAN",
                           "ARRAY_REVERSE", "ARRAY_SUM", "ARRAY_TO_STRING", "ARRAY_UNIQUE", "ARRAY_UPPER", "UNNEST"}},
      {"Bitwise", {"BIT_AND", "BIT_COUNT", "BIT_OR", "BIT_XOR"}},
      {"Conditional", {"COALESCE", "GREATEST", "IF", "IFNULL", "LEAST", "NULLIF"}},
      {"Mathematical", {"ABS", "CBRT", "CEIL", "DIV", "EXP", "FLOOR", "LN", "LOG", "LOG2", "LOG10", "LOG1P", "MOD", "PI",
                        "POW", "ROUND", "SIGN", "SQRT"}},
      {"String Functions", {"BIT_LENGTH", "CONCAT", "CONCAT_WS", "DATE", "ENDS_WITH", "INITCAP", "LEFT", "LENGTH",
                            "LOWER", "LTRIM", "NORMALIZE", "OCTET_LENGTH", "REGEXP_LIKE", "REPLACE", "REVERSE", "RIGHT",
                            "RTRIM", "SPLIT_PART", "STARTS_WITH", "STRING_TO_ARRAY", "STRPOS", "STRPTIME", "SUBSTR",
                            "TIMESTAMP", "UPPER"}},
      {"Temporal", {"DATE_PART", "EXTRACT", "STRFTIME"}},
      {"Trigonometry", {"ACOS", "ACOSD", "ASIN", "ASIND", "ATAN", "ATAND", "ATAN2", "ATAN2D", "COT", "COTD", "COS", "COSD",
                        "DEGREES", "RADIANS", "SIN", "SIND", "TAN", "TAND"}},
      {"Type Conversion", {"CAST", "TRY_CAST"}},
      {"Table Operations", {"EXCEPT", "INTERSECT", "UNION", "UNION ALL", "UNION BY NAME"}},
  };
  return lists;
}

// TEMP macros belong to the session, so every newly opened one needs this call; OR REPLACE lets it
// be repeated on the same connection. Some results may surprise: array_lower([5, 2, 9]) is the
// smallest element, 2, and not an index bound, and div(7, 2) is 3. initcap('hello wORLD') is
// lowered, split at spaces into 'hello' and 'world', has each first letter raised, and is joined
// again as 'Hello World'.
Status register_sql_functions(engine::Connection& con) {
  // Names DuckDB lacks, or has with another meaning (array_unique counts there and octet_length takes
  // only blobs; here they give the distinct elements and the byte length of text). TIMESTAMP(x) with a
  // column cannot be parsed by DuckDB; TIMESTAMP '...' and CAST(x AS TIMESTAMP) run.
  static const char* macros[] = {
      "CREATE OR REPLACE TEMP MACRO covar(a, b) AS covar_samp(a, b)",
      "CREATE OR REPLACE TEMP MACRO array_get(l, i) AS list_extract(l, i)",
      "CREATE OR REPLACE TEMP MACRO array_lower(l) AS list_min(l)",
      "CREATE OR REPLACE TEMP MACRO array_upper(l) AS list_max(l)",
      "CREATE OR REPLACE TEMP MACRO array_mean(l) AS list_avg(l)",
      "CREATE OR REPLACE TEMP MACRO array_sum(l) AS list_sum(l)",
      "CREATE OR REPLACE TEMP MACRO array_unique(l) AS list_distinct(l)",
      "CREATE OR REPLACE TEMP MACRO div(a, b) AS a // b",
      "CREATE OR REPLACE TEMP MACRO log1p(x) AS ln(1 + x)",
      "CREATE OR REPLACE TEMP MACRO initcap(s) AS array_to_string(list_transform(string_split(lower(s), ' '), "
      "w -> upper(w[1]) || w[2:]), ' ')",
      "CREATE OR REPLACE TEMP MACRO normalize(s) AS nfc_normalize(s)",
      "CREATE OR REPLACE TEMP MACRO regexp_like(s, p) AS regexp_matches(s, p)",
      "CREATE OR REPLACE TEMP MACRO octet_length(s) AS strlen(s)",
      "CREATE OR REPLACE TEMP MACRO date(x) AS CAST(x AS DATE)",
      "CREATE OR REPLACE TEMP MACRO timestamp(x) AS CAST(x AS TIMESTAMP)",
      "CREATE OR REPLACE TEMP MACRO acosd(x) AS degrees(acos(x))",
      "CREATE OR REPLACE TEMP MACRO asind(x) AS degrees(asin(x))",
      "CREATE OR REPLACE TEMP MACRO atand(x) AS degrees(atan(x))",
      "CREATE OR REPLACE TEMP MACRO atan2d(y, x) AS degrees(atan2(y, x))",
      "CREATE OR REPLACE TEMP MACRO cotd(x) AS cot(radians(x))",
      "CREATE OR REPLACE TEMP MACRO cosd(x) AS cos(radians(x))",
      "CREATE OR REPLACE TEMP MACRO sind(x) AS sin(radians(x))",
      "CREATE OR REPLACE TEMP MACRO tand(x) AS tan(radians(x))",
  };
  // Stops at the first statement that fails. Macros created before it remain on the connection, so
  // a failed call leaves a partial set.
  for (const char* sql : macros)
    if (auto s = con.exec(sql); !s) return fail("failed to prepare SQL functions: " + s.error());
  return ok_status();
}

}  // namespace orvelle::commands::table::analytics
