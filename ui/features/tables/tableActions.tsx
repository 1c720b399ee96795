// What the table page's toolbar does to a table: copy the page or a selection, export the table, split it.
import { useState } from "react";
import { command, type TableData } from "../../bridge/commands";
import { errorText } from "../../bridge/invoke";
import { openDialog, saveDialog, writeClipboardText, writeTextFile } from "../../bridge/shell";
import type { UnifiedTableRow } from "../../store/types";
import { useDBStore } from "../../store/useDBStore";
import { notify } from "../../widgets/notify";
import { toMinimalCsv } from "./csv";
import { formatCount } from "../../widgets/format";

function pageRows(data: TableData): (TableData["data"][string][number])[][] {
  const count = data.data[data.columns[0] ?? ""]?.length ?? 0;
  return Array.from({ length: count }, (_, r) => data.columns.map((c) => data.data[c]?.[r] ?? null));
}

export async function copyPage(data: TableData | null): Promise<void> {
  if (!data) return void notify.error("No data available to copy");
  const rows = pageRows(data);
  try {
    await writeClipboardText(toMinimalCsv(data.columns, rows));
    notify.success(`Copied ${rows.length} rows to clipboard`);
  } catch (error) {
    console.error("Failed to copy to clipboard:", error);
    notify.error("Failed to copy to clipboard");
  }
}

/** Copies a grid selection (already tab-separated text). */
export async function copyCells(text: string, cellCount: number): Promise<void> {
  try {
    await writeClipboardText(text);
    notify.success(cellCount === 1 ? "Copied 1 cell to clipboard" : `Copied ${formatCount(cellCount)} cells to clipboard`);
  } catch (error) {
    console.error("Failed to copy to clipboard:", error);
    notify.error("Failed to copy to clipboard");
  }
}

async function storedRows(table: UnifiedTableRow) {
  const stored = await useDBStore.getState().tablesData.findByTableId(table.id);
  if (!stored) throw new Error("Table data not found in database");
  return stored;
}

export async function exportTable(table: UnifiedTableRow): Promise<void> {
  let target: string | null = null;
  try {
    target = await saveDialog({ defaultPath: table.name.endsWith(".csv") ? table.name : `${table.name}.csv`, filters: [{ name: "CSV File", extensions: ["csv"] }] });
  } catch (error) {
    console.error("Save dialog error:", error);
  }
  if (!target) return;
  const id = notify.loading("Exporting CSV...");
  try {
    if (table.table_type === "table_data") {
      const { columns, rows } = await storedRows(table);
      await writeTextFile(target, toMinimalCsv(columns, rows));
    } else {
      if (!table.filepath) throw new Error("No file path available");
      await command("save_table", { inputPath: table.filepath, outputPath: target });
    }
    notify.success("CSV exported successfully", { id });
  } catch (error) {
    notify.error("Failed to export CSV: " + errorText(error), { id });
  }
}

/** The number of files for a split, or the message that refuses it. */
export function checkSplitCount(text: string, rowCount: number | null): number | string {
  const n = /^\d+$/.test(text.trim()) ? Number(text.trim()) : NaN;
  if (!Number.isSafeInteger(n) || n < 2) return "Please enter a valid number (minimum 2)";
  if (rowCount !== null && n > rowCount) return `Cannot split into ${n} files - table only has ${formatCount(rowCount)} rows`;
  return n;
}

async function splitTable(table: UnifiedTableRow, count: number): Promise<boolean> {
  let folder: string | string[] | null = null;
  try {
    folder = await openDialog({ directory: true });
  } catch (error) {
    console.error("File dialog error:", error);
  }
  if (!folder || Array.isArray(folder)) return false;
  const id = notify.loading(`Splitting CSV into ${count} files...`);
  try {
    if (table.table_type === "table_data") {
      const { columns, rows } = await storedRows(table);
      await command("split_table", { csvData: toMinimalCsv(columns, rows), outputDir: folder, numSplits: count });
    } else {
      if (!table.filepath) throw new Error("No file path available");
      await command("split_table", { inputPath: table.filepath, outputDir: folder, numSplits: count });
    }
    notify.success(`Successfully split CSV into ${count} files`, { id });
    return true;
  } catch (error) {
    notify.error("Failed to split CSV: " + errorText(error), { id });
    return false;
  }
}

export function SplitPanel({ table, rowCount, onClose }: { table: UnifiedTableRow; rowCount: number | null; onClose(): void }) {
  const [value, setValue] = useState("");
  const submit = async () => {
    const count = checkSplitCount(value, rowCount);
    if (typeof count === "string") return void notify.error(count);
    if (await splitTable(table, count)) {
      setValue("");
      onClose();
    }
  };
  return (
    <div className="flex items-center gap-2 border-b border-[var(--line)] bg-[var(--panel)] px-3 py-2 text-sm" data-testid="split-panel">
      <span className="font-medium">Split CSV File</span>
      <span className="text-[var(--muted)]">
        Enter the number of files to split into{rowCount !== null ? ` (max: ${rowCount})` : ""}
      </span>
      <input
        autoFocus
        inputMode="numeric"
        className="field w-28"
        placeholder="e.g., 5"
        value={value}
        onChange={(e) => setValue(e.target.value.replace(/\D/g, ""))}
        onKeyDown={(e) => {
          if (e.key === "Enter") void submit();
          if (e.key === "Escape") {
            setValue("");
            onClose();
          }
        }}
      />
      <button className="btn-primary" onClick={() => void submit()}>Split</button>
    </div>
  );
}
