// Deleting a table: its records go; a file that is the app's own UTF-8 or JSONL copy goes with it (the
// user's own files are never touched).
import { appDataDir, joinPath, removeFile } from "../../bridge/shell";
import type { UnifiedTableRow } from "../../store/types";
import { useDataStore } from "../../store/useDataStore";
import { useTableViewStore } from "./useTableViewStore";

export async function deleteTable(table: UnifiedTableRow): Promise<void> {
  await useDataStore.getState().deleteUnifiedTable(table.id);
  useTableViewStore.getState().forget(table.id);
  if (!table.filepath) return;
  try {
    const converted = joinPath(await appDataDir(), "converted") + "/";
    if (table.filepath.startsWith(converted) && !table.filepath.slice(converted.length).includes("..")) await removeFile(table.filepath);
  } catch (error) {
    console.error("Failed to remove the converted copy:", error);
  }
}
