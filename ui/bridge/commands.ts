// The host's 28 commands with their argument and result types. The rest of the interface calls commands
// only through `command`, so a misspelt name or a wrong argument is a type error, not a run-time refusal.
// A native test checks that these names are exactly the dispatcher's (keep one entry per line).
import { invoke } from "./invoke";

export type WaitUntil = "load" | "domcontentloaded" | "networkidle" | "commit";

export interface WebviewInfo {
  label: string;
  url: string;
  title: string;
  parent_label: string | null;
}

export interface WebviewContent {
  html: string;
  text: string;
  title: string;
  url: string;
}

export interface FileMetadata {
  filesize: number;
  column_names: string[];
  num_rows: number;
  modified_at: number;
}

/** A page cell as the host writes it; a number that JSON cannot carry exactly arrives as its text. */
export type PageCell = string | number | boolean | null;

export interface TableData {
  columns: string[];
  data: Record<string, PageCell[]>;
  total_rows: number;
  page: number;
  page_size: number;
}

export interface SqlExecutionResult {
  csvData: string;
  outputPath: string | null;
  executionTime: number;
}

export interface EncodingInfo {
  encoding: string;
  is_utf8: boolean;
}

export interface ConversionResult {
  original_path: string;
  converted_path: string;
  original_encoding: string;
}

type Label = { label: string };
type Navigation = Label & { waitUntil?: WaitUntil };
type Bounds = { x?: number; y?: number; width?: number; height?: number };
type None = Record<string, never>;

export interface CommandMap {
  create_webview: { args: Label & { url: string; title?: string; parentLabel?: string; theme?: string; waitUntil?: WaitUntil }; result: WebviewInfo };
  list_webviews: { args: None; result: WebviewInfo[] };
  get_webview_url: { args: Label; result: string };
  navigate_webview: { args: Navigation & { url: string }; result: null };
  show_webview: { args: Label & Bounds; result: null };
  hide_webview: { args: Label; result: null };
  close_webview: { args: Label; result: null };
  goto: { args: Navigation & { url: string }; result: null };
  goback: { args: Navigation; result: null };
  goforward: { args: Navigation; result: null };
  reload: { args: Navigation; result: null };
  change_webview_theme: { args: Label & { theme: "dark" | "light" }; result: null };
  evaluate: { args: Label & { script: string }; result: string };
  get_content: { args: Label; result: WebviewContent };
  store_eval_result: { args: { key: string; result: string }; result: null };
  get_database_path: { args: None; result: string };
  delete_database: { args: None; result: null };
  execute_sql: { args: { csvData?: string; inputPath?: string; sql: string; maxRows?: number }; result: SqlExecutionResult };
  split_table: { args: { csvData?: string; inputPath?: string; outputDir: string; numSplits: number }; result: null };
  save_table: { args: { inputPath: string; outputPath: string }; result: null };
  join_files: { args: { inputPaths: string[]; outputPath: string }; result: null };
  get_file_metadata: { args: { filePath: string }; result: FileMetadata };
  get_table_data: { args: { filepath: string; page: number; pageSize: number; totalRows?: number; columnNames?: string[] }; result: TableData };
  get_opened_files: { args: None; result: string[] };
  clear_opened_files: { args: None; result: null };
  check_file_encoding: { args: { filePath: string }; result: EncodingInfo };
  convert_file_to_utf8: { args: { inputPath: string; outputDir: string }; result: ConversionResult };
  convert_json_to_jsonl: { args: { inputPath: string; outputPath: string }; result: null };
}

export type CommandName = keyof CommandMap;
export type CommandArgs<K extends CommandName> = CommandMap[K]["args"];
export type CommandResult<K extends CommandName> = CommandMap[K]["result"];

/** Calls one of the host's commands; rejects with the host's error text unchanged. */
export function command<K extends CommandName>(
  name: K,
  ...args: CommandArgs<K> extends None ? [] : [CommandArgs<K>]
): Promise<CommandResult<K>> {
  return invoke<CommandResult<K>>(name, (args[0] ?? {}) as Record<string, unknown>);
}

/** The same, stopped on the host when `signal` aborts (nobody waits for the answer any more). */
export function cancellableCommand<K extends CommandName>(name: K, args: CommandArgs<K>, signal: AbortSignal): Promise<CommandResult<K>> {
  return invoke<CommandResult<K>>(name, args as Record<string, unknown>, { signal });
}
