// A column's profile: the engine's type, count, missing and distinct values, min and max, and a
// histogram (ten equal bins for numbers, else the ten most frequent values). Computed on demand and kept
// per table and column for the run of the program.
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

export function profileQueries(column: string, numeric: boolean, min = 0, max = 0) {
  const c = quoteIdentifier(column);
  const summary = `SELECT typeof(${c}) AS type FROM data LIMIT 1`;
  const stats = `SELECT COUNT(*) AS count, COUNT(*) - COUNT(${c}) AS nulls, COUNT(DISTINCT ${c}) AS distinct_values, CAST(MIN(${c}) AS VARCHAR) AS min, CAST(MAX(${c}) AS VARCHAR) AS max FROM data`;
  const width = (max - min) / 10 || 1;
  const bins = numeric
    ? `SELECT LEAST(CAST(FLOOR((${c} - ${min}) / ${width}) AS INTEGER), 9) AS bin, COUNT(*) AS n FROM data WHERE ${c} IS NOT NULL GROUP BY bin ORDER BY bin`
    : `SELECT CAST(${c} AS VARCHAR) AS value, COUNT(*) AS n FROM data GROUP BY value ORDER BY n DESC, value LIMIT 10`;
  return { summary, stats, bins, width };
}

async function compute(tableId: string, column: string): Promise<ColumnProfile> {
  const source = await sourceOf(tableId);
  const ask = async (sql: string) => parseResultCsv((await command("execute_sql", { ...source, sql, maxRows: 1000 })).csvData).rows;
  const first = profileQueries(column, false);
  const [typeRow] = await ask(first.summary);
  const type = text(typeRow?.[0]) || "NULL";
  const [stats] = await ask(first.stats);
  const [count, nulls, distinct, min, max] = stats ?? [];
  const numeric = NUMERIC.test(type);
  const lo = Number(min);
  const hi = Number(max);
  const q = profileQueries(column, numeric && Number.isFinite(lo) && Number.isFinite(hi), lo, hi);
  const rows = await ask(q.bins);
  const bins = numeric
    ? Array.from({ length: 10 }, (_, i) => ({
        label: `${+(lo + i * q.width).toPrecision(4)}`,
        count: Number(rows.find((r) => Number(r[0]) === i)?.[1] ?? 0),
      }))
    : rows.map((r) => ({ label: r[0] === null ? "null" : text(r[0]), count: Number(r[1]) }));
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
