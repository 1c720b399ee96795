// Running the builder's SQL over its table: the table is found in the store, handed to the engine as
// "data" (a file table by its path, a chat table as CSV text of its stored rows), and the first result
// rows come back parsed, with the path of the full result file when the engine wrote one.
import { cancellableCommand, command } from "../../bridge/commands";
import { useDBStore } from "../../store/useDBStore";
import type { Cell, TableType } from "../../store/types";
import { toMinimalCsv } from "../tables/csv";
import { parseResultCsv, type ResultTable } from "./resultCsv";

export interface SqlTable {
  /** The logical table's id. */
  tableId: string;
  name: string;
  columns: string[];
  sampleRows: Cell[][];
}

export interface QueryRun extends ResultTable {
  outputPath: string | null;
  executionTime: number;
}

// File tables the engine reads by path: CSV, and Parquet, JSON and JSONL through their own readers.
const BY_PATH: readonly TableType[] = ["local_csv", "local_parquet", "local_json", "local_jsonl"];

type Source = { inputPath: string } | { csvData: string };

export async function sourceOf(tableId: string): Promise<Source> {
  const db = useDBStore.getState();
  if (!db.isInitialized) throw new Error("Database not initialized");
  // The table and its file record are read side by side: one store round trip less before every run.
  const [table, file] = await Promise.all([db.logicalTables.findById(tableId), db.tableFiles.findByTableId(tableId)]);
  if (!table) throw new Error("Table not found");
  if (BY_PATH.includes(table.table_type)) {
    if (!file?.filepath) throw new Error("File path not found for file-based table");
    return { inputPath: file.filepath };
  }
  const stored = await db.tablesData.findByTableId(tableId);
  if (!stored) throw new Error("Table data not found");
  return { csvData: toMinimalCsv(stored.columns, stored.rows) };
}

/** Runs the query; throws with the text to show when anything fails. `signal` stops it on the host. */
export async function runQuery(tableId: string, sql: string, signal?: AbortSignal): Promise<QueryRun> {
  const source = await sourceOf(tableId);
  const args = { ...source, sql };
  const result = await (signal ? cancellableCommand("execute_sql", args, signal) : command("execute_sql", args));
  return { ...parseResultCsv(result.csvData), outputPath: result.outputPath, executionTime: result.executionTime };
}
