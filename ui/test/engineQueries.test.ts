// The SQL the screens write for the engine (column profiles, whole-table sorts and filters), run by the
// real engine through the host's command-line tool, over tables whose column names collide with the
// names those queries use for themselves, or are keywords.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { profileQuery } from "../features/sql/columnProfile";
import { parseResultCsv } from "../features/sql/resultCsv";
import { viewQuery, type TableView } from "../features/sql/wholeTable";

const tool = process.env.ORVELLE_CMD ?? resolve(__dirname, "../../build/orvelle-cmd");
const home = mkdtempSync(join(tmpdir(), "orvelle-engine-queries-"));

function run(csvData: string, sql: string): (string | number | boolean | null)[][] {
  if (!existsSync(tool)) throw new Error(`the host's command-line tool is not built: ${tool}`);
  const out = execFileSync(tool, ["execute_sql", JSON.stringify({ csvData, sql })], { env: { ...process.env, XDG_DATA_HOME: home }, encoding: "utf8" });
  return parseResultCsv(JSON.parse(out).csvData as string).rows as (string | number | boolean | null)[][];
}

const table = "v,k,bar,order,amount\nx,1,b,3,10\ny,2,b,1,20\nx,3,a,2,1e3\n,4,c,4,\n";

describe("machine-made SQL on the real engine", () => {
  it.each(["v", "k", "bar", "order", "amount"])("profiles the column %s of a table whose columns share the query's own names", (column) => {
    const rows = run(table, profileQuery(column));
    expect(rows.length).toBeGreaterThan(0);
    const [, count, nulls] = rows[0]!;
    expect(Number(count)).toBe(4);
    expect(Number(nulls)).toBe(column === "v" || column === "amount" ? 1 : 0);
  });

  it.each<[TableView, string[]]>([
    [{ sort: { column: "order", descending: true } }, ["4", "3", "2", "1"]],
    [{ filter: { column: "v", op: "=", value: "x" } }, ["3", "2"]],
    [{ filter: { column: "amount", op: ">", value: "15" } }, ["1", "2"]],
    [{ filter: { column: "amount", op: "<", value: "1e400" } }, ["3", "1", "2"]],
    [{ filter: { column: "bar", op: "contains", value: "B" }, sort: { column: "k", descending: false } }, ["3", "1"]],
  ])("%j", (view, orders) => {
    expect(run(table, viewQuery(view)).map((r) => String(r[3]))).toEqual(orders);
  });
});
