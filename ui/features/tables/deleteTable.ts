// Deleting a table: its records go; a file that is the app's own UTF-8 or JSONL copy goes with it (the
// user's own files are never touched). A table whose records could not be deleted keeps its copy.
import { appDataDir, joinPath, removeFile } from "../../bridge/shell";
import type { UnifiedTableRow } from "../../store/types";
import { useDataStore } from "../../store/useDataStore";
import { notify } from "../../widgets/notify";
import { useTableViewStore } from "./useTableViewStore";

/** True when the table was deleted. */
export async function deleteTable(table: UnifiedTableRow): Promise<boolean> {
  if ((await useDataStore.getState().deleteUnifiedTable(table.id)) !== true) {
    notify.error("Failed to delete table", { description: useDataStore.getState().error ?? "Database not initialized" });
    return false;
  }
  useTableViewStore.getState().forget(table.id);
  if (!table.filepath) return true;
  try {
    const converted = joinPath(await appDataDir(), "converted") + "/";
    if (table.filepath.startsWith(converted) && !table.filepath.slice(converted.length).includes("..")) await removeFile(table.filepath);
  } catch (error) {
    console.error("Failed to remove the converted copy:", error);
  }
  return true;
}
