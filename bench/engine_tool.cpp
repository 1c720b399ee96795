// Benchmark helper: generates the data files, and runs DuckDB's own queries as the reference.
//   engine_tool generate DIR ROWS     writes data.csv, data.parquet, data.jsonl (ROWS rows) and data.json (ROWS/10)
//   engine_tool query SQL             runs SQL in a fresh in-memory database and prints nothing
#include <cstdio>
#include <string>

#include "engine/duckdb.hpp"

using namespace orvelle::engine;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  auto db = Database::open();
  auto con = Connection::open(*db);
  std::string mode = argv[1];
  if (mode == "query") {
    auto r = con->query(argv[2]);
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 1;
    }
    return 0;
  }
  if (mode != "generate" || argc < 4) return 2;
  std::string dir = argv[2];
  std::string rows = argv[3];
  // Eight mixed columns; some text fields hold commas and escaped quotes, so they are quoted.
  std::string select =
      "SELECT i AS id, 'customer ' || (i % 100000) AS name, "
      "CASE WHEN i % 7 = 0 THEN 'Smith, \"Jr\" ' || (i % 13) ELSE 'plain' || (i % 13) END AS note, "
      "(i % 1000) * 1.25 AS amount, i % 50 AS region, (i % 2 = 0) AS active, "
      "DATE '2020-01-01' + CAST(i % 1500 AS INTEGER) AS day, md5(CAST(i AS VARCHAR)) AS hash "
      "FROM range(" + rows + ") t(i)";
  auto run = [&](const std::string& sql) {
    auto r = con->exec(sql);
    if (!r) std::fprintf(stderr, "%s\n", r.error().c_str());
    return r.ok();
  };
  bool ok = run("SET preserve_insertion_order = true") &&
            run("COPY (" + select + ") TO '" + dir + "/data.csv' (FORMAT CSV, HEADER true)") &&
            run("COPY (" + select + ") TO '" + dir + "/data.parquet' (FORMAT PARQUET)") &&
            run("COPY (" + select + ") TO '" + dir + "/data.jsonl' (FORMAT JSON)") &&
            run("COPY (" + select + " LIMIT " + std::to_string(std::stoll(rows) / 10) + ") TO '" + dir +
                "/data.json' (FORMAT JSON, ARRAY true)");
  return ok ? 0 : 1;
}
