// Rows of the local store as the statements answer them.

export interface ChatRow {
  id: string;
  title: string;
  emoji: string | null;
  created_at: number;
  updated_at: number;
}

export interface ChatMessageRow {
  id: string;
  chat_id: string;
  type: string;
  content: string;
  image_url: string | null;
  is_user: number;
  timestamp: string | null;
  reasoning_progress: number | null;
  provider: string | null;
  model_name: string | null;
  created_at: number;
}

export interface ReasoningStepRow {
  id: string;
  message_id: string;
  step_order: number;
  step_content: string;
}

export interface TableDataRow {
  id: string;
  table_id: string;
  chat_id: string;
  name: string;
  columns_json: string;
  rows_json: string;
  created_at: number;
}

export type TableType =
  | "local_csv"
  | "local_excel"
  | "local_parquet"
  | "local_json"
  | "local_jsonl"
  | "local_file"
  | "table_data";

export const TABLE_TYPE_LABELS: Record<TableType, string> = {
  local_csv: "CSV File",
  local_excel: "Excel File",
  local_parquet: "Parquet File",
  local_json: "JSON File",
  local_jsonl: "JSONL File",
  local_file: "Local File",
  table_data: "Browser Agent",
};

/** A logical table with its table file's path, size and modification time (null without a file). */
export interface UnifiedTableRow {
  id: string;
  name: string;
  table_type: TableType;
  database_id: string | null;
  column_names: string | null;
  num_rows: number | null;
  created_at: number;
  updated_at: number;
  filepath: string | null;
  filesize: number | null;
  modified_at: number | null;
}

export interface TableFileRow {
  id: string;
  table_id: string;
  filepath: string;
  filesize: number;
  modified_at: number | null;
  created_at: number;
  updated_at: number;
}

export type Cell = string | number | boolean | null;

/**
 * A table found by the extraction agent, the form the chat, the store and the tables view share: name,
 * columns, rows of cells in column order, and the text it was extracted from (empty when unknown).
 */
export interface ExtractedTable {
  name: string;
  columns: string[];
  rows: Cell[][];
  htmlContent: string;
}

/** A chat message as the chat screen holds it. */
export interface StoredMessage {
  id: string;
  type: "text" | "reasoning" | "text_file";
  content: string;
  isUser: boolean;
  timestamp: string;
  imageUrl?: string | null;
  reasoningProgress?: number | null;
  provider?: string | null;
  model_name?: string | null;
  /** When the message took its place in the conversation (milliseconds); the time of writing when absent. */
  createdAt?: number;
}
