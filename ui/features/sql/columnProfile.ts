// A column's profile: the engine's type, count, missing and distinct values, min and max, and a
// histogram (ten equal bins for numbers, else the ten most frequent values). Computed on demand, in one
// read of the column after a look at its type, and kept per table and column for the run of the program.
import { command } from "../../bridge/commands";
import { parseResultCsv } from "./resultCsv";
import { sourceOf } from "./runQuery";
import { quoteIdentifier } from "./sqlCompletion";

export interface ColumnProfile {
  type: string;
  count: number;
  nulls: number;
  distinct: number;
  min: string;
  max: string;
  /** Bars of the chart: a label and a count each. */
  bins: { label: string; count: number }[];
}

const NUMERIC = /^(TINYINT|SMALLINT|INTEGER|BIGINT|HUGEINT|UTINYINT|USMALLINT|UINTEGER|UBIGINT|FLOAT|DOUBLE|DECIMAL.*)$/;
const cache = new Map<string, Promise<ColumnProfile>>();

const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));

export function typeQuery(column: string): string {
  return `SELECT typeof(${quoteIdentifier(column)}) AS type FROM data LIMIT 1`;
}

/**
 * The facts and the bars in one query over the column read once: one row per bar, the facts repeated on
 * each (a column without values still answers one row). Number bars are the bin's index from 0 to 9.
 */
export function profileQuery(column: string, numeric: boolean): string {
  const c = quoteIdentifier(column);
  const facts =
    "s AS (SELECT COUNT(*) AS count, COUNT(*) - COUNT(v) AS nulls, COUNT(DISTINCT v) AS distinct_values, MIN(v) AS lo, MAX(v) AS hi FROM t)";
  const bars = numeric
    ? "b AS (SELECT LEAST(COALESCE(CAST(FLOOR((v - s.lo) / NULLIF((s.hi - s.lo) / 10.0, 0)) AS INTEGER), 0), 9) AS bar, COUNT(*) AS k FROM t, s WHERE v IS NOT NULL GROUP BY bar)"
    : "b AS (SELECT v AS bar, COUNT(*) AS k FROM t GROUP BY v ORDER BY k DESC, v LIMIT 10)";
  const value = numeric ? c : `CAST(${c} AS VARCHAR)`;
  return (
    `WITH t AS MATERIALIZED (SELECT ${value} AS v FROM data), ${facts}, ${bars} ` +
    "SELECT s.count, s.nulls, s.distinct_values, CAST(s.lo AS VARCHAR) AS min, CAST(s.hi AS VARCHAR) AS max, b.bar, b.k " +
    `FROM s LEFT JOIN b ON true ORDER BY ${numeric ? "b.bar" : "b.k DESC, b.bar"}`
  );
}

async function compute(tableId: string, column: string): Promise<ColumnProfile> {
  const source = await sourceOf(tableId);
  const ask = async (sql: string) => parseResultCsv((await command("execute_sql", { ...source, sql, maxRows: 1000 })).csvData).rows;
  const [typeRow] = await ask(typeQuery(column));
  const type = text(typeRow?.[0]) || "NULL";
  const numeric = NUMERIC.test(type);
  const rows = await ask(profileQuery(column, numeric));
  const [count, nulls, distinct, min, max] = rows[0] ?? [];
  const lo = Number(min);
  const width = (Number(max) - lo) / 10;
  const bars = rows.filter((r) => r[6] !== null && r[6] !== "");
  const bins = numeric
    ? Array.from({ length: 10 }, (_, i) => ({
        label: `${+(lo + i * width).toPrecision(4)}`,
        count: Number(bars.find((r) => Number(r[5]) === i)?.[6] ?? 0),
      }))
    : bars.map((r) => ({ label: r[5] === null ? "null" : text(r[5]), count: Number(r[6]) }));
  return { type, count: Number(count), nulls: Number(nulls), distinct: Number(distinct), min: text(min), max: text(max), bins };
}

export function columnProfile(tableId: string, column: string): Promise<ColumnProfile> {
  const key = `${tableId}\u0000${column}`;
  let found = cache.get(key);
  if (!found) {
    found = compute(tableId, column);
    cache.set(key, found);
    found.catch(() => cache.delete(key));
  }
  return found;
}
