// The data grid: a row-number column and one column per name, only the rows and columns in view are in
// the page (real cells, readable by screen readers and tests). A very long value is cut to its first
// characters; its tooltip holds the whole text. Cells select with the mouse (drag, Shift+click) and the
// keys (arrows, Home/End, Page Up/Down, Shift to extend); the selection copies as tab-separated text.
// Columns resize by dragging their header's edge; a double-click there fits the column to its text.
import { defaultRangeExtractor, observeElementRect, useVirtualizer, type Range, type VirtualItem, type Virtualizer } from "@tanstack/react-virtual";
import { EyeOff } from "lucide-react";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent, type PointerEvent, type ReactNode } from "react";
import type { PageCell } from "../bridge/commands";
import { afterNextPaint } from "./afterPaint";
import { formatCount } from "./format";
import { clampWidth, DEFAULT_COLUMN_WIDTH, fitWidth, textMeasurer } from "./gridColumns";
import { clampSelection, extendTo, moveSelection, rangeAsTsv, rangeOf, selectCell, type CellSelection } from "./gridSelection";

const ROW_HEIGHT = 32;
/** The row-number column fits its widest number (12 px tabular figures: about 7.5 px a character). */
const numberWidth = (lastNumber: number) => Math.max(64, Math.ceil(formatCount(lastNumber).length * 7.5) + 24);
const SHOWN_CHARACTERS = 1000;
/** Rows a fit looks at: enough for a page, bounded for a long chat table. */
const FIT_SAMPLE_ROWS = 1000;

export interface DataGridProps {
  columns: readonly string[];
  /** Row count, and the cell of a row and column. */
  rowCount: number;
  cell(row: number, column: number): PageCell | undefined;
  /** The number shown for the first row. */
  firstRowNumber?: number;
  onHideColumn?(column: string): void;
  /** Copy of the selected cells (Ctrl+C in the grid): their tab-separated text and how many they are. */
  onCopyCells?(text: string, cellCount: number): void;
  /** More controls in a column's header (a feature's column menu). */
  headerExtra?(column: string): ReactNode;
}

/**
 * Columns come and go in blocks: a sideways scroll changes the page only when it crosses a block's edge,
 * not at every column, so most scroll frames only move what is already laid out and painted. Four
 * columns a block gave the steadiest frames: two changed the page at nearly every frame, and eight made
 * each change (new cells laid out in every row) long enough to show.
 */
const COLUMN_BLOCK = 4;
export function blockedColumns({ startIndex, endIndex, overscan, count }: Range): number[] {
  if (count === 0) return [];
  const first = Math.max(0, Math.floor((startIndex - overscan) / COLUMN_BLOCK) * COLUMN_BLOCK);
  const last = Math.min(count - 1, (Math.floor((endIndex + overscan) / COLUMN_BLOCK) + 1) * COLUMN_BLOCK - 1);
  return Array.from({ length: last - first + 1 }, (_, i) => first + i);
}

// The first pass renders no cells: the grid's box is measured right after it (before anything is
// painted), and the cells then render once, as many as the box shows. Where nothing lays the grid out
// (as under jsdom) it assumes a window's size.
const initialRect = { width: 0, height: 0 };
const unmeasuredRect = { width: 1280, height: 800 };
function observeSized(instance: Virtualizer<HTMLDivElement, Element>, report: (rect: { width: number; height: number }) => void) {
  return observeElementRect(instance, (rect) => report(rect.width > 0 && rect.height > 0 ? rect : unmeasuredRect));
}

/** What a cell shows: a plain call, not a component, so a cell costs one element to render. */
function cellText(value: PageCell | undefined): ReactNode {
  if (value === null || value === undefined) return <span className="italic text-[var(--faint)]">null</span>;
  const text = String(value);
  return text.length > SHOWN_CHARACTERS ? text.slice(0, SHOWN_CHARACTERS) + "…" : text;
}

const tooltip = (value: PageCell | undefined) => (value === null || value === undefined ? undefined : String(value));

function cellAt(target: EventTarget): { row: number; col: number } | undefined {
  const element = (target as Element).closest?.("[data-row][data-col]");
  if (!element) return undefined;
  return { row: Number(element.getAttribute("data-row")), col: Number(element.getAttribute("data-col")) };
}

interface GridRowProps {
  index: number;
  top: number;
  rowNumber: number;
  width: number;
  numberWidth: number;
  columns: readonly VirtualItem[];
  columnsWidth: number;
  cell: DataGridProps["cell"];
  /** The selected columns of this row (-1 when none) and its focused column (-1 when none). */
  selectedFrom: number;
  selectedTo: number;
  focusedCol: number;
}

/** One row of cells; a scroll that keeps its columns, or a selection elsewhere, leaves it as it is. */
const GridRow = memo(function GridRow({ index, top, rowNumber, width, numberWidth, columns, columnsWidth, cell, selectedFrom, selectedTo, focusedCol }: GridRowProps) {
  return (
    <div role="row" className="grid-row absolute left-0 flex" style={{ top, width, height: ROW_HEIGHT }}>
      <div role="rowheader" className="grid-number sticky left-0 z-[5]" style={{ width: numberWidth }}>
        {formatCount(rowNumber)}
      </div>
      <div className="relative" style={{ width: columnsWidth }}>
        {columns.map((c) => {
          const value = cell(index, c.index);
          return (
            <div
              key={c.key}
              role="gridcell"
              aria-selected={c.index >= selectedFrom && c.index <= selectedTo}
              data-row={index}
              data-col={c.index}
              data-focused={focusedCol === c.index || undefined}
              className="grid-cell absolute top-0 truncate"
              style={{ left: c.start, width: c.size, height: ROW_HEIGHT }}
              title={tooltip(value)}
            >
              {cellText(value)}
            </div>
          );
        })}
      </div>
    </div>
  );
});

interface GridHeaderProps {
  columns: readonly string[];
  shown: readonly VirtualItem[];
  numberWidth: number;
  columnsWidth: number;
  onHideColumn: DataGridProps["onHideColumn"];
  headerExtra: DataGridProps["headerExtra"];
  onResizeStart(event: PointerEvent<HTMLDivElement>, name: string, width: number): void;
  onFit(index: number): void;
}

/** The column headers; a scroll that keeps the rendered columns leaves them as they are. */
const GridHeader = memo(function GridHeader({ columns, shown, numberWidth, columnsWidth, onHideColumn, headerExtra, onResizeStart, onFit }: GridHeaderProps) {
  return (
    <div role="row" className="grid-header sticky top-0 z-10 flex" style={{ width: numberWidth + columnsWidth, height: ROW_HEIGHT }}>
      <div role="columnheader" className="grid-number sticky left-0 z-20" style={{ width: numberWidth }}>#</div>
      <div className="relative" style={{ width: columnsWidth }}>
        {shown.map((c) => {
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
              <div
                className="grid-resize"
                role="separator"
                aria-orientation="vertical"
                aria-label={`Resize column ${name}`}
                title="Drag to resize, double-click to fit"
                onPointerDown={(e) => onResizeStart(e, name, c.size)}
                onDoubleClick={() => onFit(c.index)}
              />
            </div>
          );
        })}
      </div>
    </div>
  );
});

export function DataGrid({ columns, rowCount, cell, firstRowNumber = 1, onHideColumn, onCopyCells, headerExtra }: DataGridProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const NUMBER_WIDTH = numberWidth(firstRowNumber + Math.max(0, rowCount - 1));
  // By column name, in a Map: a column may be called "constructor" or "__proto__".
  const [widths, setWidths] = useState<ReadonlyMap<string, number>>(new Map());
  const [selection, setSelection] = useState<CellSelection | null>(null);
  const dragging = useRef(false);
  const widthOf = (index: number) => widths.get(columns[index]!) ?? DEFAULT_COLUMN_WIDTH;

  // The first frame lays out only what is in view; the rows and columns kept ready around it for a
  // scroll join once that frame is painted.
  const [painted, setPainted] = useState(false);
  useEffect(() => afterNextPaint(() => setPainted(true)), []);
  const rows = useVirtualizer({ count: rowCount, getScrollElement: () => scroller.current, estimateSize: () => ROW_HEIGHT, overscan: painted ? 5 : 0, initialRect, observeElementRect: observeSized });
  const cols = useVirtualizer({
    horizontal: true,
    count: columns.length,
    getScrollElement: () => scroller.current,
    estimateSize: widthOf,
    overscan: painted ? 4 : 0,
    rangeExtractor: painted ? blockedColumns : defaultRangeExtractor,
    initialRect,
    observeElementRect: observeSized,
  });
  useEffect(() => cols.measure(), [widths, cols]);

  // Another page or other columns: the old selection means nothing there.
  useEffect(() => setSelection(null), [firstRowNumber, columns]);
  // Another page starts at its first row, as a page turned in a book; the columns stay where they were.
  // Reading the element's offset lays the new page out within the task that rendered it; the frame that
  // shows it then starts as soon as the task ends. The tracked offset would skip that layout, and the
  // frame would come later (a flip painted about 8 ms later in the app).
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el && el.scrollTop !== 0) el.scrollTop = 0;
  }, [firstRowNumber]);
  useEffect(() => {
    const stop = () => (dragging.current = false);
    window.addEventListener("mouseup", stop);
    return () => window.removeEventListener("mouseup", stop);
  }, []);

  const extent = { rows: rowCount, cols: columns.length, pageRows: Math.max(1, Math.floor((scroller.current?.clientHeight ?? unmeasuredRect.height) / ROW_HEIGHT) - 2) };
  const shown = clampSelection(selection, extent);
  const range = shown ? rangeOf(shown) : null;

  const columnStart = useMemo(() => {
    const starts = [NUMBER_WIDTH];
    for (let i = 0; i < columns.length; i++) starts.push(starts[i]! + widthOf(i));
    return starts;
  }, [columns, widths, NUMBER_WIDTH]);

  // Brings the focused cell into view below the sticky header and right of the sticky row numbers.
  const reveal = (row: number, col: number) => {
    const el = scroller.current;
    if (!el) return;
    const top = ROW_HEIGHT + row * ROW_HEIGHT;
    if (top - ROW_HEIGHT < el.scrollTop) el.scrollTop = top - ROW_HEIGHT;
    else if (top + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = top + ROW_HEIGHT - el.clientHeight;
    const left = columnStart[col]!;
    const right = columnStart[col + 1]!;
    if (left - NUMBER_WIDTH < el.scrollLeft) el.scrollLeft = left - NUMBER_WIDTH;
    else if (right > el.scrollLeft + el.clientWidth) el.scrollLeft = right - el.clientWidth;
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    // Keys typed in a header's menu (its filter field, its buttons) are the menu's own.
    if (event.target !== event.currentTarget) return;
    const primary = event.ctrlKey || event.metaKey;
    if (primary && event.key.toLowerCase() === "c" && range && onCopyCells) {
      // The selection's own copy; the page's Copy rows answers only without one.
      event.preventDefault();
      event.stopPropagation();
      onCopyCells(rangeAsTsv(range, cell), (range.bottom - range.top + 1) * (range.right - range.left + 1));
      return;
    }
    if (primary && event.key.toLowerCase() === "a" && extent.rows > 0 && extent.cols > 0) {
      event.preventDefault();
      setSelection({ anchor: { row: 0, col: 0 }, focus: { row: extent.rows - 1, col: extent.cols - 1 } });
      return;
    }
    if (event.key === "Escape" && shown) {
      event.stopPropagation();
      setSelection(null);
      return;
    }
    if (event.altKey) return;
    const next = moveSelection(shown, { key: event.key, shift: event.shiftKey, primary }, extent);
    if (!next) return;
    event.preventDefault();
    setSelection(next);
    reveal(next.focus.row, next.focus.col);
  };

  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const at = cellAt(event.target);
    if (!at) return;
    event.preventDefault(); // no text selection while cells are being selected
    scroller.current?.focus({ preventScroll: true });
    dragging.current = true;
    setSelection(event.shiftKey && shown ? extendTo(shown, at) : selectCell(at));
  };
  const onMouseOver = (event: MouseEvent<HTMLDivElement>) => {
    if (!dragging.current || !shown) return;
    const at = cellAt(event.target);
    if (at && (at.row !== shown.focus.row || at.col !== shown.focus.col)) setSelection(extendTo(shown, at));
  };

  // The header's handlers stay the same from one render to the next, so a scroll alone does not render it.
  const onResizeStart = useCallback((event: PointerEvent<HTMLDivElement>, name: string, width: number) => {
    event.preventDefault();
    event.stopPropagation();
    const handle = event.currentTarget;
    handle.setPointerCapture?.(event.pointerId);
    const startX = event.clientX;
    const move = (e: globalThis.PointerEvent) => setWidths((w) => new Map(w).set(name, clampWidth(width + e.clientX - startX)));
    const end = () => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", end);
      handle.removeEventListener("pointercancel", end);
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", end);
    handle.addEventListener("pointercancel", end);
  }, []);
  const onFit = useCallback((index: number) => {
    const name = columns[index]!;
    const values: string[] = [];
    for (let r = 0; r < Math.min(rowCount, FIT_SAMPLE_ROWS); r++) {
      const value = cell(r, index);
      values.push(value === null || value === undefined ? "null" : String(value).slice(0, SHOWN_CHARACTERS));
    }
    const sample = scroller.current?.querySelector(".grid-cell") ?? scroller.current;
    setWidths((w) => new Map(w).set(name, fitWidth(name, values, textMeasurer(sample ?? null))));
  }, [columns, rowCount, cell]);

  const width = NUMBER_WIDTH + cols.getTotalSize();
  const visibleCols = cols.getVirtualItems();
  // The same columns at the same places keep the same list, so rows that show nothing new skip rendering.
  const columnsAt = visibleCols.map((c) => `${c.index}@${c.start}+${c.size}`).join();
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const shownCols = useMemo(() => visibleCols, [columnsAt]);
  return (
    <div
      ref={scroller}
      className="grid-scroller relative min-h-0 flex-1 overflow-auto outline-none"
      role="grid"
      tabIndex={0}
      aria-multiselectable
      aria-rowcount={rowCount + 1}
      aria-colcount={columns.length + 1}
      data-testid="data-grid"
      onKeyDown={onKeyDown}
      onMouseDown={onMouseDown}
      onMouseOver={onMouseOver}
    >
      <div style={{ width, height: ROW_HEIGHT + rows.getTotalSize() }} className="relative">
        <GridHeader
          columns={columns}
          shown={shownCols}
          numberWidth={NUMBER_WIDTH}
          columnsWidth={cols.getTotalSize()}
          onHideColumn={onHideColumn}
          headerExtra={headerExtra}
          onResizeStart={onResizeStart}
          onFit={onFit}
        />
        {rows.getVirtualItems().map((r) => {
          const selectedHere = range !== null && r.index >= range.top && r.index <= range.bottom;
          return (
            <GridRow
              key={r.key}
              index={r.index}
              top={ROW_HEIGHT + r.start}
              rowNumber={firstRowNumber + r.index}
              width={width}
              numberWidth={NUMBER_WIDTH}
              columns={shownCols}
              columnsWidth={cols.getTotalSize()}
              cell={cell}
              selectedFrom={selectedHere ? range.left : -1}
              selectedTo={selectedHere ? range.right : -1}
              focusedCol={shown !== null && shown.focus.row === r.index ? shown.focus.col : -1}
            />
          );
        })}
      </div>
    </div>
  );
}
