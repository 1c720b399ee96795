// Saving a query result as CSV in a place the user picks. With a full result file the whole result is
// saved (the host copies it beside the target and renames it over it, so a failed copy leaves nothing
// half-written); without one, the shown rows in the quoted CSV form.
import { errorText } from "../../bridge/invoke";
import { copyFile, downloadDir, joinPath, saveDialog, writeTextFile } from "../../bridge/shell";
import { notify } from "../../widgets/notify";
import { toQuotedCsv } from "../tables/csv";
import type { QueryRun } from "./runQuery";

/** The table's name with every character but ASCII letters and digits as "_", lower case. */
export function resultFileName(tableName: string): string {
  return tableName.replace(/[^A-Za-z0-9]/g, "_").toLowerCase() + "_query_results.csv";
}

async function pickPath(tableName: string): Promise<string | null> {
  try {
    return await saveDialog({ defaultPath: joinPath(await downloadDir(), resultFileName(tableName)), filters: [{ name: "CSV", extensions: ["csv"] }] });
  } catch (error) {
    console.error("Save dialog error:", error);
    return null;
  }
}

export async function saveQueryResult(tableName: string, run: QueryRun): Promise<void> {
  const path = await pickPath(tableName);
  if (!path) return;
  try {
    if (run.outputPath) await copyFile(run.outputPath, path);
    else await writeTextFile(path, toQuotedCsv(run.columns, run.rows));
    notify.success("Query results saved successfully", { description: path });
  } catch (error) {
    notify.error("Failed to save query results", { description: errorText(error) });
  }
}
