// The two CSV forms the interface writes. Minimal quoting (copies and exports of table pages, exports of
// chat tables): a field is quoted only when it holds a comma, a double quote or a line break, the last
// line has no line feed. Every field quoted (chat tables and query results).
import type { PageCell } from "../../bridge/commands";

type Cell = PageCell | undefined;

const text = (cell: Cell) => (cell === null || cell === undefined ? "" : String(cell));
const quoted = (value: string) => `"${value.replaceAll('"', '""')}"`;
const minimal = (value: string) => (/[",\r\n]/.test(value) ? quoted(value) : value);

export function toMinimalCsv(columns: readonly string[], rows: readonly (readonly Cell[])[]): string {
  const line = (cells: readonly Cell[]) => cells.map((c) => minimal(text(c))).join(",");
  return [line(columns), ...rows.map((row) => line(columns.map((_, i) => row[i])))].join("\n");
}

export function toQuotedCsv(columns: readonly string[], rows: readonly (readonly Cell[])[]): string {
  const line = (cells: readonly Cell[]) => cells.map((c) => quoted(text(c))).join(",");
  return [line(columns), ...rows.map((row) => line(columns.map((_, i) => row[i])))].join("\n");
}
