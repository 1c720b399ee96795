// One page of a table: file tables through the page cache and its queue, chat tables from the store.
import type { FileMetadata, TableData } from "../../bridge/commands";
import type { UnifiedTableRow } from "../../store/types";
import { useDBStore } from "../../store/useDBStore";
import { PAGE_SIZE, pageCache, type PageRequest } from "./pageCache";

export interface LoadedPage {
  data: TableData;
  /** Milliseconds from the request to the answer. */
  loadTime: number;
}

export function pageCount(totalRows: number): number {
  return Math.max(1, Math.ceil(totalRows / PAGE_SIZE));
}

export function pageRequest(table: UnifiedTableRow, page: number, columns: string[]): PageRequest {
  if (!table.filepath) throw new Error("No file path available for this table");
  return {
    tableId: table.id,
    page,
    pageSize: PAGE_SIZE,
    columns,
    filePath: table.filepath,
    ...(table.num_rows ? { totalRows: table.num_rows } : {}),
  };
}

/** The table page's first read of a file table just made, from what its maker read of the file. */
export function firstPageRequest(tableId: string, filePath: string, meta: Pick<FileMetadata, "column_names" | "num_rows">): PageRequest {
  return { tableId, page: 0, pageSize: PAGE_SIZE, columns: meta.column_names, filePath, ...(meta.num_rows ? { totalRows: meta.num_rows } : {}) };
}

/**
 * Starts a read the table page is about to ask for, so it is under way while the page opens. Settles when
 * the read ends, failed or not: on a failure the table page reads it again and shows what went wrong.
 */
export function readPageAhead(request: PageRequest): Promise<unknown> {
  return pageCache.fetch(request, "high").catch(() => undefined);
}

/** Starts reading a page of a file table the engine pages (not a chat table, not Excel) before its page asks. */
export function readTablePageAhead(table: UnifiedTableRow, page: number, columns: string[]): Promise<unknown> | undefined {
  if (!table.filepath || table.table_type === "table_data" || table.table_type === "local_excel") return undefined;
  return readPageAhead(pageRequest(table, page, columns));
}

async function chatTablePage(table: UnifiedTableRow, page: number, columns: string[]): Promise<TableData> {
  const db = useDBStore.getState();
  if (!db.isInitialized) throw new Error("Database not initialized");
  const stored = await db.tablesData.findByTableId(table.id);
  if (!stored) throw new Error("Table data not found in database");
  const shown = columns.length > 0 ? columns : stored.columns;
  const at = shown.map((c) => stored.columns.indexOf(c));
  const rows = stored.rows.slice(page * PAGE_SIZE, Math.min(stored.rows.length, page * PAGE_SIZE + PAGE_SIZE));
  const data: TableData["data"] = {};
  shown.forEach((c, i) => (data[c] = rows.map((row) => (at[i]! >= 0 ? (row[at[i]!] ?? null) : null))));
  return { columns: shown, data, total_rows: stored.rows.length, page, page_size: PAGE_SIZE };
}

const prefetchAround = (request: PageRequest, data: TableData) => pageCache.prefetchNeighbours(request, pageCount(data.total_rows));

/** The request of a file table's page (not a chat table's, whose rows are in the store). */
const fileRequest = (table: UnifiedTableRow, page: number, columns: string[]) =>
  table.filepath && table.table_type !== "table_data" ? pageRequest(table, page, columns) : null;

/** A file table's page when the cache holds it, for showing it in the same render that asks for it. */
export function cachedPage(table: UnifiedTableRow, page: number, columns: string[]): LoadedPage | undefined {
  const request = fileRequest(table, page, columns);
  const data = request && pageCache.peek(request);
  return data ? { data, loadTime: 0 } : undefined;
}

/** The cached page as `loadPage` answers it, at once: counted as used, its neighbours prefetched. */
export function takeCachedPage(table: UnifiedTableRow, page: number, columns: string[]): LoadedPage | undefined {
  const request = fileRequest(table, page, columns);
  const data = request && pageCache.get(request);
  if (!request || !data) return undefined;
  prefetchAround(request, data);
  return { data, loadTime: 0 };
}

/**
 * Loads a page: from the cache at once, or read at high priority; then the neighbours are prefetched.
 * `fresh` reads past the cache (Refresh).
 */
export async function loadPage(table: UnifiedTableRow, page: number, columns: string[], fresh = false): Promise<LoadedPage> {
  const start = performance.now();
  if (table.table_type === "table_data") {
    const data = await chatTablePage(table, page, columns);
    return { data, loadTime: performance.now() - start };
  }
  const request = pageRequest(table, page, columns);
  const data = fresh ? await pageCache.reload(request) : await pageCache.fetch(request, "high");
  const loadTime = performance.now() - start;
  prefetchAround(request, data);
  return { data, loadTime };
}

/** "<1ms" under a millisecond, else whole milliseconds. */
export function formatLoadTime(ms: number): string {
  return ms < 1 ? "<1ms" : `${Math.round(ms)}ms`;
}

/** The messages that mean the table's file is gone. */
export function isFileMissing(message: string): boolean {
  return /No such file|does not exist|not found|cannot find/i.test(message);
}
