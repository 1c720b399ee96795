// The data grid: a row-number column and one column per name, only the rows and columns in view are in
// the page (real cells, readable by screen readers and tests). A very long value is cut to its first
// characters; its tooltip holds the whole text.
import { observeElementRect, useVirtualizer, type Virtualizer } from "@tanstack/react-virtual";
import { EyeOff } from "lucide-react";
import { useRef, type ReactNode } from "react";
import type { PageCell } from "../bridge/commands";
import { formatCount } from "./format";

const ROW_HEIGHT = 32;
const COLUMN_WIDTH = 180;
const NUMBER_WIDTH = 64;
const SHOWN_CHARACTERS = 1000;

export interface DataGridProps {
  columns: readonly string[];
  /** Row count, and the cell of a row and column. */
  rowCount: number;
  cell(row: number, column: number): PageCell | undefined;
  /** The number shown for the first row. */
  firstRowNumber?: number;
  onHideColumn?(column: string): void;
  /** More controls in a column's header (a feature's column menu). */
  headerExtra?(column: string): ReactNode;
}

// Until the grid has a size (and where nothing lays it out, as under jsdom) it assumes a window's.
const initialRect = { width: 1280, height: 800 };
function observeSized(instance: Virtualizer<HTMLDivElement, Element>, report: (rect: { width: number; height: number }) => void) {
  return observeElementRect(instance, (rect) => report(rect.width > 0 && rect.height > 0 ? rect : initialRect));
}

function CellText({ value }: { value: PageCell | undefined }) {
  if (value === null || value === undefined) return <span className="italic text-[var(--faint)]">null</span>;
  const text = String(value);
  return <>{text.length > SHOWN_CHARACTERS ? text.slice(0, SHOWN_CHARACTERS) + "…" : text}</>;
}

const tooltip = (value: PageCell | undefined) => (value === null || value === undefined ? undefined : String(value));

export function DataGrid({ columns, rowCount, cell, firstRowNumber = 1, onHideColumn, headerExtra }: DataGridProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const rows = useVirtualizer({ count: rowCount, getScrollElement: () => scroller.current, estimateSize: () => ROW_HEIGHT, overscan: 10, initialRect, observeElementRect: observeSized });
  const cols = useVirtualizer({
    horizontal: true,
    count: columns.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => COLUMN_WIDTH,
    overscan: 4,
    initialRect,
    observeElementRect: observeSized,
  });
  const width = NUMBER_WIDTH + cols.getTotalSize();
  const visibleCols = cols.getVirtualItems();
  return (
    <div ref={scroller} className="grid-scroller relative min-h-0 flex-1 overflow-auto" role="grid" aria-rowcount={rowCount + 1} aria-colcount={columns.length + 1} data-testid="data-grid">
      <div style={{ width, height: ROW_HEIGHT + rows.getTotalSize() }} className="relative">
        <div role="row" className="grid-header sticky top-0 z-10 flex" style={{ width, height: ROW_HEIGHT }}>
          <div role="columnheader" className="grid-number sticky left-0 z-20" style={{ width: NUMBER_WIDTH }}>#</div>
          <div className="relative" style={{ width: cols.getTotalSize() }}>
            {visibleCols.map((c) => {
              const name = columns[c.index]!;
              return (
                <div key={c.key} role="columnheader" className="grid-column group absolute top-0 flex items-center gap-1" style={{ left: c.start, width: c.size, height: ROW_HEIGHT }} title={name}>
                  <span className="truncate">{name}</span>
                  {headerExtra?.(name)}
                  {onHideColumn && (
                    <button title="Hide column" aria-label={`Hide column ${name}`} className="icon-btn invisible ml-auto shrink-0 p-0.5 group-hover:visible" onClick={() => onHideColumn(name)}>
                      <EyeOff size={13} aria-hidden />
                    </button>
                  )}
                </div>
              );
            })}
          </div>
        </div>
        {rows.getVirtualItems().map((r) => (
          <div key={r.key} role="row" className="grid-row absolute left-0 flex" style={{ top: ROW_HEIGHT + r.start, width, height: ROW_HEIGHT }}>
            <div role="rowheader" className="grid-number sticky left-0 z-[5]" style={{ width: NUMBER_WIDTH }}>
              {formatCount(firstRowNumber + r.index)}
            </div>
            <div className="relative" style={{ width: cols.getTotalSize() }}>
              {visibleCols.map((c) => {
                const value = cell(r.index, c.index);
                return (
                  <div key={c.key} role="gridcell" className="grid-cell absolute top-0 truncate" style={{ left: c.start, width: c.size, height: ROW_HEIGHT }} title={tooltip(value)}>
                    <CellText value={value} />
                  </div>
                );
              })}
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}
