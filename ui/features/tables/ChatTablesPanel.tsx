// The tables of a chat, beside the conversation: one tab per table (newest first), the whole table in
// the grid, and Copy, SQL and Save. The chat page mounts it with its tables.
import { Check, Copy, Database, Download, LoaderCircle, Table2 } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { usePreviewStore } from "../../state/usePreviewStore";
import { useDBStore } from "../../store/useDBStore";
import { LazySqlBuilder } from "../sql/LazySqlBuilder";
import type { SqlTable } from "../sql/runQuery";
import { errorText } from "../../bridge/invoke";
import { downloadDir, joinPath, saveDialog, writeClipboardText, writeTextFile } from "../../bridge/shell";
import type { Cell } from "../../store/types";
import { DataGrid } from "../../widgets/DataGrid";
import { notify } from "../../widgets/notify";
import { Tip } from "../../widgets/Tip";
import { copyCells } from "./tableActions";
import { toQuotedCsv } from "./csv";

export interface ChatTable {
  id: string;
  name: string;
  columns: string[];
  rows: Cell[][];
  createdAt: number;
}

/** The default file name of a saved chat table: letters and digits kept, the rest "_", lower case. */
export function chatTableFileName(name: string): string {
  return name.replace(/[^A-Za-z0-9]/g, "_").toLowerCase() + ".csv";
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export async function saveChatTable(table: ChatTable): Promise<void> {
  try {
    const path = await saveDialog({ defaultPath: joinPath(await downloadDir(), chatTableFileName(table.name)), filters: [{ name: "CSV", extensions: ["csv"] }] });
    if (!path) return;
    await writeTextFile(path, toQuotedCsv(table.columns, table.rows));
    notify.success("CSV file saved successfully", { description: path });
  } catch (error) {
    notify.error("Failed to save CSV file", { description: errorText(error) });
  }
}

/** The builder's table for a chat table: its logical table id, or its own id when that cannot be found. */
export async function chatTableSchema(table: ChatTable): Promise<SqlTable> {
  const db = useDBStore.getState();
  let tableId = table.id;
  if (!db.isInitialized) console.warn("Database not initialized, using logical table id as fallback");
  else
    try {
      tableId = await db.tablesData.getLogicalTableId(table.id);
    } catch (error) {
      console.error("Error fetching table_data id from tables_data:", error);
    }
  return { tableId, name: table.name, columns: table.columns, sampleRows: table.rows };
}

// The last "open the builder" request answered, so a panel shown again does not answer it twice.
let answeredTrigger = 0;

export function ChatTablesPanel({ tables, selectedTableId, generating, chatId = null, shown = true, onSelect, onSql }: {
  tables: ChatTable[];
  selectedTableId: string | null;
  generating: boolean;
  /** The open chat, whose query runs are stored. */
  chatId?: string | null;
  /**
   * Whether the panel is in view. Out of view it keeps an open SQL builder, so a switch of the preview
   * (by the user or an agent's tool) does not throw away the question and query typed into it.
   */
  shown?: boolean;
  /** A tab chosen: that table becomes the selected one. */
  onSelect?(table: ChatTable): void;
  onSql?(table: ChatTable): void;
}) {
  const ordered = [...tables].sort((a, b) => b.createdAt - a.createdAt);
  const [chosen, setChosen] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [sqlTable, setSqlTable] = useState<SqlTable | null>(null);
  const trigger = usePreviewStore((s) => s.sqlDialogTrigger);
  useEffect(() => setChosen(null), [selectedTableId]);
  const current = ordered.find((t) => t.id === chosen) ?? ordered.find((t) => t.id === selectedTableId) ?? ordered[0];
  const openSql = (table: ChatTable) => {
    onSql?.(table);
    void chatTableSchema(table).then(setSqlTable);
  };
  useEffect(() => {
    if (trigger === 0 || trigger === answeredTrigger || generating || !current) return;
    answeredTrigger = trigger;
    openSql(current);
    // Only a new request opens the builder.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [trigger, generating, ordered.length]);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);

  // The builder is a dialog over the whole page, kept in the same place whatever the panel shows.
  const builder = sqlTable && <LazySqlBuilder table={sqlTable} chatId={chatId} onClose={() => setSqlTable(null)} />;
  const withBuilder = (body: ReactNode) => (
    <>
      {body}
      {builder}
    </>
  );
  if (!shown) return withBuilder(null);
  if (generating)
    return withBuilder(
      <div className="flex flex-1 flex-col items-center justify-center text-center" data-testid="chat-tables">
        <LoaderCircle className="animate-spin text-[var(--accent)]" aria-hidden />
        <p className="mt-3 font-medium">Generating Table</p>
        <p className="text-sm text-[var(--muted)]">Extracting structured data from the message...</p>
      </div>,
    );
  if (!current)
    return withBuilder(
      <div className="flex flex-1 flex-col items-center justify-center p-6 text-center" data-testid="chat-tables">
        <span className="placeholder-icon"><Table2 size={26} aria-hidden /></span>
        <p className="mt-3 font-medium">No Tables Available</p>
        <p className="text-sm text-[var(--muted)]">Tables will appear here when structured data is extracted from messages.</p>
      </div>,
    );
  const choose = (table: ChatTable) => {
    setChosen(table.id);
    onSelect?.(table);
  };
  const copy = async () => {
    try {
      await writeClipboardText(toQuotedCsv(current.columns, current.rows));
      setCopied(true);
    } catch (error) {
      notify.error("Failed to copy to clipboard", { description: errorText(error) });
    }
  };
  return withBuilder(
    <div className="flex min-h-0 flex-1 flex-col" data-testid="chat-tables">
      <div role="tablist" className="flex shrink-0 gap-1 overflow-x-auto border-b border-[var(--line)] px-2 pt-2">
        {ordered.map((t) => (
          <button key={t.id} role="tab" aria-selected={t.id === current.id} className={`list-row w-auto shrink-0 rounded-b-none ${t.id === current.id ? "list-row-active" : ""}`} onClick={() => choose(t)}>
            {t.name}
          </button>
        ))}
      </div>
      <div className="flex shrink-0 items-center gap-2 px-3 py-2 text-sm">
        <div className="min-w-0 flex-1">
          <p className="truncate font-medium">{current.name}</p>
          <p className="text-xs text-[var(--muted)]">{plural(current.rows.length, "row")} × {plural(current.columns.length, "column")}</p>
        </div>
        <Tip title="Copy table as CSV to clipboard" side="bottom">
          <button className="btn-secondary" onClick={() => void copy()}>{copied ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}{copied ? "Copied!" : "Copy"}</button>
        </Tip>
        <Tip title="Query table data with SQL" side="bottom">
          <button className="btn-secondary" onClick={() => openSql(current)}><Database size={14} aria-hidden />SQL</button>
        </Tip>
        <Tip title="Export table as CSV file" side="bottom">
          <button className="btn-secondary" onClick={() => void saveChatTable(current)}><Download size={14} aria-hidden />Save</button>
        </Tip>
      </div>
      <DataGrid key={current.id} columns={current.columns} rowCount={current.rows.length} cell={(r, c) => current.rows[r]?.[c]} onCopyCells={copyCells} />
    </div>,
  );
}
