// Sorting and filtering a whole table, never just the page in view: a SELECT over "data" through the
// engine, whose full result file is then paged like any table (its own cache entries, keyed by that file).
import { command } from "../../bridge/commands";
import { sourceOf } from "./runQuery";
import { quotedIdentifier } from "./identifiers";

export type FilterOp = "contains" | "=" | "!=" | ">" | ">=" | "<" | "<=";
export const FILTER_OPS: readonly FilterOp[] = ["contains", "=", "!=", ">", ">=", "<", "<="];

export interface TableView {
  sort?: { column: string; descending: boolean };
  filter?: { column: string; op: FilterOp; value: string };
}

export interface ViewResult {
  /** The full result file, or null for an empty result. */
  path: string | null;
  total: number;
}

const literal = (text: string) => `'${text.replaceAll("'", "''")}'`;
const isNumber = (text: string) => /^-?\d+(\.\d+)?([eE][-+]?\d+)?$/.test(text.trim());
// A number past the double range (1e400) is written as the engine's infinity, not as "Infinity", a name.
const numberLiteral = (text: string) => {
  const n = Number(text);
  return Number.isFinite(n) ? String(n) : `CAST('${n > 0 ? "inf" : "-inf"}' AS DOUBLE)`;
};

function condition({ column, op, value }: NonNullable<TableView["filter"]>): string {
  const c = quotedIdentifier(column);
  if (op === "contains") return `contains(lower(CAST(${c} AS VARCHAR)), lower(${literal(value)}))`;
  // A number compares as a number (text that is not one never matches); anything else as text.
  if (isNumber(value)) return `TRY_CAST(${c} AS DOUBLE) ${op} ${numberLiteral(value)}`;
  return `CAST(${c} AS VARCHAR) ${op} ${literal(value)}`;
}

export function viewQuery(view: TableView): string {
  let sql = "SELECT * FROM data";
  if (view.filter) sql += ` WHERE ${condition(view.filter)}`;
  if (view.sort) sql += ` ORDER BY ${quotedIdentifier(view.sort.column)} ${view.sort.descending ? "DESC" : "ASC"} NULLS LAST`;
  return sql;
}

/** The chip's text. */
export function viewLabel(view: TableView): string {
  const parts: string[] = [];
  if (view.filter) parts.push(`${view.filter.column} ${view.filter.op} "${view.filter.value}"`);
  if (view.sort) parts.push(`sorted by ${view.sort.column} ${view.sort.descending ? "↓" : "↑"}`);
  const text = parts.join(", ");
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/**
 * Runs the view's query with every row written to the result file. A sort alone keeps the table's row
 * count (`tableRows`, when known), so only a filter's result is counted again.
 */
export async function runTableView(tableId: string, view: TableView, tableRows: number | null = null): Promise<ViewResult> {
  const source = await sourceOf(tableId);
  const result = await command("execute_sql", { ...source, sql: viewQuery(view), maxRows: 0 });
  if (!result.outputPath) return { path: null, total: 0 };
  if (!view.filter && tableRows) return { path: result.outputPath, total: tableRows };
  const meta = await command("get_file_metadata", { filePath: result.outputPath });
  return { path: result.outputPath, total: meta.num_rows };
}
