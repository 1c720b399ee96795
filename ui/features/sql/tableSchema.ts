// The table a builder opens on, as its openers describe it.
import type { PageCell, TableData } from "../../bridge/commands";
import type { Cell } from "../../store/types";
import type { SqlTable } from "./runQuery";

const SAMPLE_LIMIT = 100;

const sampleCell = (v: PageCell | undefined): Cell => (v === null || v === undefined ? "" : typeof v === "number" ? v : String(v));

/** From a table page: its visible columns and the page's first rows, values as text or numbers. */
export function schemaFromPage(tableId: string, name: string, page: TableData): SqlTable {
  const count = Math.min(SAMPLE_LIMIT, page.data[page.columns[0] ?? ""]?.length ?? 0);
  const sampleRows = Array.from({ length: count }, (_, r) => page.columns.map((c) => sampleCell(page.data[c]?.[r])));
  return { tableId, name, columns: [...page.columns], sampleRows };
}
