// The grid's cell selection without React: an anchor cell and a focus cell span a rectangle; keys move
// the focus (Shift keeps the anchor), and the rectangle copies as tab-separated text.
import type { PageCell } from "../bridge/commands";

export interface CellPos {
  row: number;
  col: number;
}

export interface CellSelection {
  anchor: CellPos;
  focus: CellPos;
}

export interface CellRange {
  top: number;
  left: number;
  bottom: number;
  right: number;
}

export interface GridExtent {
  rows: number;
  cols: number;
  /** Rows in one screen, for Page Up and Page Down. */
  pageRows: number;
}

export interface KeyMove {
  key: string;
  shift: boolean;
  /** Ctrl (Command on macOS): Home and End go to the table's corners, arrows to its edges. */
  primary: boolean;
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(high, value));

export function selectCell(pos: CellPos): CellSelection {
  return { anchor: pos, focus: pos };
}

export function extendTo(selection: CellSelection, focus: CellPos): CellSelection {
  return { anchor: selection.anchor, focus };
}

export function rangeOf({ anchor, focus }: CellSelection): CellRange {
  return {
    top: Math.min(anchor.row, focus.row),
    left: Math.min(anchor.col, focus.col),
    bottom: Math.max(anchor.row, focus.row),
    right: Math.max(anchor.col, focus.col),
  };
}

export function inRange(range: CellRange, row: number, col: number): boolean {
  return row >= range.top && row <= range.bottom && col >= range.left && col <= range.right;
}

/** The focus after a key, or undefined for a key that does not move it. */
function movedFocus({ row, col }: CellPos, { key, primary }: KeyMove, extent: GridExtent): CellPos | undefined {
  const lastRow = extent.rows - 1;
  const lastCol = extent.cols - 1;
  switch (key) {
    case "ArrowUp": return { row: primary ? 0 : row - 1, col };
    case "ArrowDown": return { row: primary ? lastRow : row + 1, col };
    case "ArrowLeft": return { row, col: primary ? 0 : col - 1 };
    case "ArrowRight": return { row, col: primary ? lastCol : col + 1 };
    case "Home": return primary ? { row: 0, col: 0 } : { row, col: 0 };
    case "End": return primary ? { row: lastRow, col: lastCol } : { row, col: lastCol };
    case "PageUp": return { row: row - Math.max(1, extent.pageRows), col };
    case "PageDown": return { row: row + Math.max(1, extent.pageRows), col };
    default: return undefined;
  }
}

/** The selection after a key; undefined when the key is not a movement key (or the grid is empty). */
export function moveSelection(selection: CellSelection | null, move: KeyMove, extent: GridExtent): CellSelection | undefined {
  if (extent.rows === 0 || extent.cols === 0) return undefined;
  const from = selection?.focus ?? { row: 0, col: 0 };
  const next = movedFocus(from, move, extent);
  if (!next) return undefined;
  const focus = { row: clamp(next.row, 0, extent.rows - 1), col: clamp(next.col, 0, extent.cols - 1) };
  return move.shift && selection ? extendTo(selection, focus) : selectCell(focus);
}

/** The selection kept inside a grid that may have shrunk (a new page with fewer rows, hidden columns). */
export function clampSelection(selection: CellSelection | null, extent: GridExtent): CellSelection | null {
  if (!selection || extent.rows === 0 || extent.cols === 0) return null;
  const fit = (p: CellPos) => ({ row: clamp(p.row, 0, extent.rows - 1), col: clamp(p.col, 0, extent.cols - 1) });
  return { anchor: fit(selection.anchor), focus: fit(selection.focus) };
}

// As spreadsheets paste it: a field holding a tab, a line break or a quote is quoted, quotes doubled.
function tsvField(value: PageCell | undefined): string {
  if (value === null || value === undefined) return "";
  const text = String(value);
  return /[\t\r\n"]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

/** The range's values as tab-separated lines (no header), ready for a spreadsheet. */
export function rangeAsTsv(range: CellRange, cell: (row: number, col: number) => PageCell | undefined): string {
  const lines: string[] = [];
  for (let row = range.top; row <= range.bottom; row++) {
    const fields: string[] = [];
    for (let col = range.left; col <= range.right; col++) fields.push(tsvField(cell(row, col)));
    lines.push(fields.join("\t"));
  }
  return lines.join("\n");
}
