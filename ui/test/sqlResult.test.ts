// Reading the engine's result CSV, the run-time text, the builder's fix description and file name, and
// what the SQL editor offers while typing.
import { CompletionContext } from "@codemirror/autocomplete";
import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { formatRunTime, parseResultCsv } from "../features/sql/resultCsv";
import { fixDescription } from "../features/sql/SqlBuilder";
import { resultFileName } from "../features/sql/saveResult";
import { quoteIdentifier } from "../features/sql/identifiers";
import { completionOptions, sqlCompletionSource } from "../features/sql/sqlCompletion";

describe("result CSV", () => {
  it.each([
    ["a code keeps its leading zero", "code\n01234\n", [["01234"]]],
    ["a price keeps its trailing zero", "p\n2.50\n", [["2.50"]]],
    ["an exponent stays as written", "x\n1e3\n", [["1e3"]]],
    ["a plain number is a number", "x\n42\n-3.5\n", [[42], [-3.5]]],
    ["true and false are booleans", "b\ntrue\nfalse\nTRUE\n", [[true], [false], ["TRUE"]]],
    ["a date-time stays text", "t\n2024-01-02 03:04:05\n", [["2024-01-02 03:04:05"]]],
    ["2^53 + 1 stays exact as text", "n\n9007199254740993\n", [["9007199254740993"]]],
    ["an empty quoted field is empty text, a missing one is null", 'a,b\n"",\n', [["", null]]],
    ["one column keeps its nulls", "a\n1\n\n3\n\n", [[1], [null], [3], [null]]],
    ["a short row gives empty text", "a,b\n1\n", [[1, ""]]],
    ["a field with a line break", 'a,b\n"x\ny",2\n', [["x\ny", 2]]],
    ["inner quotes are undoubled", 'a\n"say ""hi"""\n', [['say "hi"']]],
    ["CR LF line ends", "a,b\r\n1,2\r\n", [[1, 2]]],
    ["no final line end", "a\nx", [["x"]]],
  ])("%s", (_, text, rows) => {
    expect(parseResultCsv(text).rows).toEqual(rows);
  });

  it("keeps repeated column names with their own values, by position", () => {
    expect(parseResultCsv("a,a\n1,2\n")).toEqual({ columns: ["a", "a"], rows: [[1, 2]] });
  });

  it("reads a header-only result as no rows, and an empty text as nothing", () => {
    expect(parseResultCsv("a,b\n")).toEqual({ columns: ["a", "b"], rows: [] });
    expect(parseResultCsv("")).toEqual({ columns: [], rows: [] });
  });

  it("fails with the parse error's message", () => {
    expect(() => parseResultCsv('a\n"open\n')).toThrow("CSV parsing error: Quoted field unterminated");
    expect(() => parseResultCsv('a\n"x"y\n')).toThrow(/^CSV parsing error: /);
  });
});

describe("builder texts", () => {
  it.each([
    [0.5, "0.50ms"],
    [999.99, "999.99ms"],
    [1500, "1.50s"],
    [62_346, "62.35s"],
  ])("run time %s ms reads %s", (ms, text) => expect(formatRunTime(ms)).toBe(text));

  it("asks for a fix with the error, keeping a description", () => {
    expect(fixDescription("top cities", "Column x not found")).toBe(
      "top cities\n\nPrevious query failed with error: Column x not found\nPlease fix this query.");
    expect(fixDescription("", "boom")).toBe("Fix this SQL query error: boom");
    expect(fixDescription("  ", "boom")).toBe("Fix this SQL query error: boom");
  });

  it("names the saved file after the table", () => {
    expect(resultFileName("Sales 2024.csv")).toBe("sales_2024_csv_query_results.csv");
    expect(resultFileName("Größe")).toBe("gr__e_query_results.csv");
  });
});

describe("editor completion", () => {
  const offered = (doc: string, columns: string[]) => {
    const state = EditorState.create({ doc });
    const result = sqlCompletionSource(columns)(new CompletionContext(state, doc.length, true));
    return result;
  };

  it("offers data, the columns, keywords and the engine's functions", () => {
    const labels = completionOptions(["city", "unit price"]).map((o) => o.label);
    expect(labels).toEqual(expect.arrayContaining(["data", "city", "unit price", "SELECT", "GROUP BY", "AVG", "STRFTIME", "TRY_CAST"]));
  });

  it.each([
    ["city", "city"],
    ["unit price", '"unit price"'],
    ["Total", "Total"],
    ["2nd", '"2nd"'],
    ["select", '"select"'],
    ["order", '"order"'],
    ["Group", '"Group"'],
    ["left", '"left"'],
    ["date", "date"],
    ['say "x"', '"say ""x"""'],
  ])("inserts column %s as %s", (name, inserted) => {
    expect(quoteIdentifier(name)).toBe(inserted);
    expect(completionOptions([name]).find((o) => o.label === name)?.apply).toBe(inserted);
  });

  it("completes the word before the cursor", () => {
    const result = offered("SELECT un", ["unit price"]);
    expect(result?.from).toBe(7);
    expect(result?.options.some((o) => o.label === "unit price" && o.apply === '"unit price"')).toBe(true);
    expect(offered("SELECT ", ["a"])?.from).toBe(undefined);
  });
});

describe("whole-table views", () => {
  it.each([
    [{ sort: { column: "city", descending: false } }, 'SELECT * FROM data ORDER BY "city" ASC NULLS LAST', "Sorted by city ↑"],
    [{ sort: { column: "unit price", descending: true } }, 'SELECT * FROM data ORDER BY "unit price" DESC NULLS LAST', "Sorted by unit price ↓"],
    [{ sort: { column: "order", descending: false } }, 'SELECT * FROM data ORDER BY "order" ASC NULLS LAST', "Sorted by order ↑"],
    [{ filter: { column: "city", op: "contains" as const, value: "O'S" } }, "SELECT * FROM data WHERE contains(lower(CAST(\"city\" AS VARCHAR)), lower('O''S'))", 'City contains "O\'S"'],
    [{ filter: { column: "n", op: ">=" as const, value: "2.5" } }, 'SELECT * FROM data WHERE TRY_CAST("n" AS DOUBLE) >= 2.5', 'N >= "2.5"'],
    [{ filter: { column: "group", op: "=" as const, value: "01234x" }, sort: { column: 'say "x"', descending: false } },
      'SELECT * FROM data WHERE CAST("group" AS VARCHAR) = \'01234x\' ORDER BY "say ""x""" ASC NULLS LAST', 'Group = "01234x", sorted by say "x" ↑'],
  ])("%j", async (view, sql, label) => {
    const { viewQuery, viewLabel } = await import("../features/sql/wholeTable");
    expect(viewQuery(view)).toBe(sql);
    expect(viewLabel(view)).toBe(label);
  });

  it("profiles in one query that groups the column once, numbers in ten bins and other values by frequency", async () => {
    const { profileQuery } = await import("../features/sql/columnProfile");
    const sql = profileQuery("unit price");
    expect(sql.startsWith('WITH g AS (SELECT "unit price" AS v, COUNT(*) AS k FROM data GROUP BY 1), ')).toBe(true);
    expect(sql.match(/FROM data/g)).toHaveLength(1);
    expect(sql).toContain("typeof(MIN(v)) IN ('TINYINT', 'SMALLINT', 'INTEGER', 'BIGINT'");
    expect(sql).toContain("OR starts_with(typeof(MIN(v)), 'DECIMAL')) AS numeric FROM g)");
    expect(sql).toContain("LEAST(COALESCE(CAST(FLOOR((TRY_CAST(v AS DOUBLE) - TRY_CAST(s.lo AS DOUBLE)) / NULLIF((TRY_CAST(s.hi AS DOUBLE) - TRY_CAST(s.lo AS DOUBLE)) / 10.0, 0)) AS INTEGER), 0), 9) AS bar");
    expect(sql).toContain("f AS (SELECT CAST(v AS VARCHAR) AS bar, k FROM g, s WHERE NOT s.numeric ORDER BY k DESC, v LIMIT 10)");
    expect(sql.endsWith("FROM s LEFT JOIN b ON true ORDER BY b.k DESC, b.bar")).toBe(true);
  });
});
