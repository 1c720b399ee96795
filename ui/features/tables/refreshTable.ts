// Refresh brings a file table up to date: when its file's size, time, columns or rows changed, the
// stored records follow (one write) and its cached pages and column profiles go. The table as it is now, and whether the
// columns changed (a kept column selection no longer fits then).
import { command, type FileMetadata } from "../../bridge/commands";
import type { UnifiedTableRow } from "../../store/types";
import { useDataStore } from "../../store/useDataStore";
import { forgetProfiles } from "../sql/columnProfile";
import { pageCache } from "./pageCache";
import { parseColumns } from "./useTableViewStore";

export async function refreshFileFacts(
  table: UnifiedTableRow,
  /** The file's facts when they were just read. */
  read?: FileMetadata,
): Promise<{ table: UnifiedTableRow; columnsChanged: boolean }> {
  if (table.table_type === "table_data" || table.table_type === "local_excel" || !table.filepath) return { table, columnsChanged: false };
  const meta = read ?? (await command("get_file_metadata", { filePath: table.filepath }));
  const known = parseColumns(table.column_names);
  const columnsChanged = JSON.stringify(known) !== JSON.stringify(meta.column_names);
  const changed =
    columnsChanged || meta.num_rows !== (table.num_rows ?? 0) || meta.filesize !== table.filesize || meta.modified_at !== (table.modified_at ?? 0);
  if (!changed) return { table, columnsChanged: false };
  const written = await useDataStore.getState().updateFileTable(table.id, meta.column_names, meta.num_rows, { size: meta.filesize, modified: meta.modified_at });
  if (!written) throw new Error(useDataStore.getState().error ?? "Database not initialized");
  pageCache.dropTable(table.id);
  forgetProfiles(table.id);
  const updated: UnifiedTableRow = {
    ...table,
    column_names: meta.column_names.length > 0 ? JSON.stringify(meta.column_names) : null,
    num_rows: meta.num_rows || null,
    filesize: meta.filesize,
    modified_at: meta.modified_at > 0 ? meta.modified_at : null,
  };
  void useDataStore.getState().loadUnifiedTables();
  return { table: updated, columnsChanged };
}
