// A column's profile: the engine's type, count, missing and distinct values, min and max, and a
// histogram (ten equal bins for numbers, else the ten most frequent values). Computed on demand in one
// engine query, and kept per table and column for the run of the program.
import { command } from "../../bridge/commands";
import { parseResultCsv } from "./resultCsv";
import { sourceOf } from "./runQuery";
import { quotedIdentifier } from "./identifiers";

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

// The engine's number types; the profile query decides by them which histogram to draw.
const NUMBER_TYPES = ["TINYINT", "SMALLINT", "INTEGER", "BIGINT", "HUGEINT", "UTINYINT", "USMALLINT", "UINTEGER", "UBIGINT", "UHUGEINT", "FLOAT", "DOUBLE"];
const cache = new Map<string, Promise<ColumnProfile>>();

const text = (v: unknown) => (v === null || v === undefined ? "" : String(v));

/**
 * Everything in one engine query that reads the column once, grouped by value: the facts come from the
 * groups (count, missing, distinct, min, max, and the column's type), and so do the bars, ten equal bins
 * for a number type (bar = the bin's index, 0 to 9), else the ten most frequent values. One row per bar
 * with the facts repeated on each; a column without values still answers one row. The groups are made
 * by position: by the name "v", a column of the table called so would be grouped instead.
 */
export function profileQuery(column: string): string {
  const type = "typeof(MIN(v))";
  const numeric = `(${type} IN (${NUMBER_TYPES.map((t) => `'${t}'`).join(", ")}) OR starts_with(${type}, 'DECIMAL'))`;
  const asNumber = (x: string) => `TRY_CAST(${x} AS DOUBLE)`;
  return (
    `WITH g AS (SELECT ${quotedIdentifier(column)} AS v, COUNT(*) AS k FROM data GROUP BY 1), ` +
    `s AS (SELECT ${type} AS type, SUM(k) AS count, COALESCE(SUM(k) FILTER (WHERE v IS NULL), 0) AS nulls, ` +
    `COUNT(v) AS distinct_values, MIN(v) AS lo, MAX(v) AS hi, ${numeric} AS numeric FROM g), ` +
    `n AS (SELECT LEAST(COALESCE(CAST(FLOOR((${asNumber("v")} - ${asNumber("s.lo")}) / NULLIF((${asNumber("s.hi")} - ${asNumber("s.lo")}) / 10.0, 0)) AS INTEGER), 0), 9) AS bar, ` +
    "SUM(k) AS k FROM g, s WHERE s.numeric AND v IS NOT NULL GROUP BY bar), " +
    "f AS (SELECT CAST(v AS VARCHAR) AS bar, k FROM g, s WHERE NOT s.numeric ORDER BY k DESC, v LIMIT 10), " +
    "b AS (SELECT CAST(bar AS VARCHAR) AS bar, k FROM n UNION ALL SELECT bar, k FROM f) " +
    "SELECT s.type, s.count, s.nulls, s.distinct_values, CAST(s.lo AS VARCHAR) AS min, CAST(s.hi AS VARCHAR) AS max, s.numeric, b.bar, b.k " +
    "FROM s LEFT JOIN b ON true ORDER BY b.k DESC, b.bar"
  );
}

async function compute(tableId: string, column: string): Promise<ColumnProfile> {
  const source = await sourceOf(tableId);
  const { csvData } = await command("execute_sql", { ...source, sql: profileQuery(column), maxRows: 1000 });
  const rows = parseResultCsv(csvData).rows;
  const [type, count, nulls, distinct, min, max, numeric] = rows[0] ?? [];
  const lo = Number(min);
  const width = (Number(max) - lo) / 10;
  const bars = rows.filter((r) => r[8] !== null && r[8] !== "");
  const bins =
    numeric === true || numeric === "true"
      ? Array.from({ length: 10 }, (_, i) => ({
          label: `${+(lo + i * width).toPrecision(4)}`,
          count: Number(bars.find((r) => Number(r[7]) === i)?.[8] ?? 0),
        }))
      : bars.map((r) => ({ label: r[7] === null ? "null" : text(r[7]), count: Number(r[8]) }));
  return { type: text(type) || "NULL", count: Number(count), nulls: Number(nulls), distinct: Number(distinct), min: text(min), max: text(max), bins };
}

/** A table's file changed: its profiles are computed again when next asked for. */
export function forgetProfiles(tableId: string): void {
  for (const key of [...cache.keys()]) if (key.startsWith(`${tableId}\u0000`)) cache.delete(key);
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
