// What the tables view remembers for the run: the current table, and per table its page and its
// visible columns (in the file's order).
import { create } from "zustand";

interface TableViewState {
  currentTableId: string | null;
  pages: Record<string, number>;
  /** Visible columns per table; absent until the table is first shown (then all its columns). */
  selections: Record<string, string[]>;
  setCurrentTable(id: string | null): void;
  setPage(tableId: string, page: number): void;
  setSelection(tableId: string, columns: string[]): void;
  /** Shows all the table's columns again (its columns changed). */
  forgetSelection(tableId: string): void;
  forget(tableId: string): void;
}

export const useTableViewStore = create<TableViewState>()((set) => ({
  currentTableId: null,
  pages: {},
  selections: {},
  setCurrentTable: (currentTableId) => set({ currentTableId }),
  setPage: (tableId, page) => set((s) => ({ pages: { ...s.pages, [tableId]: page } })),
  setSelection: (tableId, columns) => set((s) => ({ selections: { ...s.selections, [tableId]: columns } })),
  forgetSelection: (tableId) =>
    set((s) => {
      const { [tableId]: _selection, ...selections } = s.selections;
      void _selection;
      return { selections };
    }),
  forget: (tableId) =>
    set((s) => {
      const { [tableId]: _page, ...pages } = s.pages;
      const { [tableId]: _selection, ...selections } = s.selections;
      void _page;
      void _selection;
      return { pages, selections, currentTableId: s.currentTableId === tableId ? null : s.currentTableId };
    }),
}));

/** Shows or hides one column, keeping the file's order. */
export function toggleColumn(all: readonly string[], visible: readonly string[], column: string): string[] {
  const shown = new Set(visible);
  if (shown.has(column)) shown.delete(column);
  else shown.add(column);
  return all.filter((c) => shown.has(c));
}

/** The known column names of a table record; a bad record counts as none. */
export function parseColumns(columnNames: string | null): string[] {
  if (!columnNames) return [];
  try {
    const parsed: unknown = JSON.parse(columnNames);
    return Array.isArray(parsed) ? parsed.map(String) : [];
  } catch (error) {
    console.error("Failed to parse column_names:", error);
    return [];
  }
}
