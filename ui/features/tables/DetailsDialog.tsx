// A table's details: metadata, and its schema where columns are shown or hidden.
import { FileText, Table2 } from "lucide-react";
import { TABLE_TYPE_LABELS, type UnifiedTableRow } from "../../store/types";
import { Dialog } from "../../widgets/Dialog";
import { formatCount } from "../../widgets/format";

/** B, KB, MB or GB with two decimals, 1024 a step; under 1 KB the plain number. */
export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ["KB", "MB", "GB"];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value.toFixed(2)} ${units[unit]}`;
}

export function formatCreated(ms: number): string {
  return new Date(ms).toLocaleString("en-US", { month: "short", day: "numeric", year: "numeric", hour: "numeric", minute: "2-digit" });
}

export function DetailsDialog({ table, allColumns, visible, onToggle, onSetVisible, onClose }: {
  table: UnifiedTableRow;
  allColumns: string[];
  visible: string[];
  onToggle(column: string): void;
  onSetVisible(columns: string[]): void;
  onClose(): void;
}) {
  const allShown = visible.length === allColumns.length;
  const shown = new Set(visible);
  const rows: [string, React.ReactNode][] = [
    ["Table Type", <span className="flex items-center gap-1.5">{table.table_type.startsWith("local") ? <FileText size={14} aria-hidden /> : <Table2 size={14} aria-hidden />}{TABLE_TYPE_LABELS[table.table_type]}</span>],
    ["Created", formatCreated(table.created_at)],
    ...(table.filepath ? ([["File Path", <span className="break-all font-mono text-xs">{table.filepath}</span>]] as [string, React.ReactNode][]) : []),
    ...(table.filesize !== null ? ([["File Size", formatFileSize(table.filesize)]] as [string, React.ReactNode][]) : []),
    ["Table ID", <span className="break-all font-mono text-xs">{table.id}</span>],
  ];
  return (
    <Dialog
      wide
      testId="details-dialog"
      title={table.name}
      description={
        <span className="flex gap-2">
          <span className="badge">{formatCount(table.num_rows ?? 0)} rows</span>
          <span className="badge">{allColumns.length} columns</span>
        </span>
      }
      onClose={onClose}
    >
      <div className="space-y-4">
        <section className="card">
          <h3 className="mb-2 text-sm font-semibold">Metadata</h3>
          <dl className="grid grid-cols-[8rem_1fr] gap-x-3 gap-y-1.5 text-sm">
            {rows.map(([label, value]) => (
              <div key={label} className="contents">
                <dt className="text-[var(--muted)]">{label}</dt>
                <dd className="min-w-0">{value}</dd>
              </div>
            ))}
          </dl>
        </section>
        <section className="card">
          <div className="mb-2 flex items-center justify-between">
            <h3 className="text-sm font-semibold">Schema</h3>
            {allColumns.length > 0 && (
              <div className="flex items-center gap-3">
                <span className="text-xs text-[var(--muted)]">
                  {`${visible.length} of ${allColumns.length} columns selected`}
                </span>
                <button className="btn-secondary" onClick={() => onSetVisible(allShown ? [] : allColumns)}>{allShown ? "Deselect All" : "Select All"}</button>
              </div>
            )}
          </div>
          {allColumns.length === 0 ? (
            <div className="text-sm">
              <p className="font-medium">No schema available</p>
              <p className="text-[var(--muted)]">Schema information is not available for this table. This may be an Excel file or the metadata hasn't been loaded yet.</p>
            </div>
          ) : (
            <ul className="max-h-72 overflow-y-auto text-sm" data-testid="schema-list">
              {allColumns.map((column, i) => (
                <li key={column}>
                  <button className={`list-row ${shown.has(column) ? "" : "opacity-40"}`} onClick={() => onToggle(column)}>
                    <span className="w-8 shrink-0 text-right text-xs text-[var(--muted)]">{i + 1}</span>
                    <span className="truncate">{column}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
    </Dialog>
  );
}
