// A query's full result file opened as a new CSV table: its facts read by the engine, the table and its
// file record written together, then the new table's page opened.
import { command } from "../../bridge/commands";
import { errorText } from "../../bridge/invoke";
import { useDataStore } from "../../store/useDataStore";
import { formatCount } from "../../widgets/format";
import { notify } from "../../widgets/notify";
import { firstPageRequest, readPageAhead } from "./loadPage";
import { loadTablePageCode } from "./tablePageCode";
import { useTableViewStore } from "./useTableViewStore";

export interface OpenResultDeps {
  navigate(to: string): void;
  /** Closes whatever offered the result (the SQL query builder). */
  close(): void;
}

/** The new table's name: "Query Results - " and the local date and time. */
export function queryResultName(now = new Date()): string {
  return "Query Results - " + now.toLocaleString();
}

/** True when the table was created. */
export async function openQueryResult(path: string, deps: OpenResultDeps): Promise<boolean> {
  try {
    const meta = await command("get_file_metadata", { filePath: path });
    const data = useDataStore.getState();
    const id = await data.createFileTable(
      queryResultName(),
      "local_csv",
      { columnNames: meta.column_names.length > 0 ? meta.column_names : null, numRows: meta.num_rows || null },
      { path, size: meta.filesize, modified: null },
    );
    if (!id) throw new Error(useDataStore.getState().error ?? "Database not initialized");
    // The new table's first page and the page's code load during the wait below, not after it.
    void readPageAhead(firstPageRequest(id, path, meta));
    void loadTablePageCode().catch(() => undefined);
    notify.success("Table created successfully", { description: `Opened ${formatCount(meta.num_rows)} rows in a new table` });
    deps.close();
    // The page goes once the list holds the new row: its first frame then shows the table with the page
    // read above, not a loading line followed by a read of the row.
    setTimeout(() => {
      void useDataStore
        .getState()
        .loadUnifiedTables()
        .finally(() => {
          useTableViewStore.getState().setCurrentTable(id);
          deps.navigate(`/tables/${encodeURIComponent(id)}`);
        });
    }, 100);
    return true;
  } catch (error) {
    console.error("Error creating table from file:", error);
    notify.error("Failed to create table", { description: errorText(error) });
    return false;
  }
}
