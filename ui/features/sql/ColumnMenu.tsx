// The menu of a column header: sort the whole table by the column, filter it, or profile the column.
// The header marks the column the table is sorted or filtered by.
import { ArrowDown, ArrowDownWideNarrow, ArrowUp, ArrowUpNarrowWide, BarChart3, ChevronDown, Filter } from "lucide-react";
import { useRef, useState } from "react";
import { useDismiss } from "../../widgets/useDismiss";
import { FILTER_OPS, type FilterOp, type TableView } from "./wholeTable";

export interface ColumnMenuProps {
  column: string;
  /** The table's sort and filter, when one is in effect. */
  view?: TableView | null;
  onView(change: TableView): void;
  onProfile(column: string): void;
}

export function ColumnMenu({ column, view, onView, onProfile }: ColumnMenuProps) {
  const [open, setOpen] = useState(false);
  const [op, setOp] = useState<FilterOp>("contains");
  const [value, setValue] = useState("");
  const box = useRef<HTMLDivElement>(null);
  useDismiss(box, open, () => setOpen(false));
  const act = (fn: () => void) => () => {
    setOpen(false);
    fn();
  };
  return (
    <div ref={box} className="relative flex shrink-0 items-center gap-0.5">
      {view?.filter?.column === column && <Filter size={12} className="text-[var(--accent-text)]" aria-label="Filtered" data-testid="filter-mark" />}
      {view?.sort?.column === column &&
        (view.sort.descending
          ? <ArrowDown size={13} className="text-[var(--accent-text)]" aria-label="Sorted descending" data-testid="sort-mark" />
          : <ArrowUp size={13} className="text-[var(--accent-text)]" aria-label="Sorted ascending" data-testid="sort-mark" />)}
      <button title="Column menu" aria-label={`Column menu ${column}`} className="icon-btn p-0.5" onClick={() => setOpen(!open)}>
        <ChevronDown size={13} aria-hidden />
      </button>
      {open && (
        <div role="menu" data-testid="column-menu" className="card absolute left-0 top-6 z-30 flex w-60 flex-col gap-1 p-2 text-sm font-normal shadow-xl">
          <button role="menuitem" className="list-row" onClick={act(() => onView({ sort: { column, descending: false } }))}>
            <ArrowUpNarrowWide size={14} aria-hidden />Sort ascending
          </button>
          <button role="menuitem" className="list-row" onClick={act(() => onView({ sort: { column, descending: true } }))}>
            <ArrowDownWideNarrow size={14} aria-hidden />Sort descending
          </button>
          <button role="menuitem" className="list-row" onClick={act(() => onProfile(column))}>
            <BarChart3 size={14} aria-hidden />Profile column
          </button>
          <form
            className="mt-1 flex flex-col gap-1.5 border-t border-[var(--line)] pt-2"
            onSubmit={(e) => {
              e.preventDefault();
              if (value.trim() === "") return;
              act(() => onView({ filter: { column, op, value: value.trim() } }))();
            }}
          >
            <span className="flex items-center gap-1.5 px-1 text-xs font-medium text-[var(--muted)]"><Filter size={12} aria-hidden />Filter</span>
            <div className="flex gap-1.5">
              <select aria-label="Filter operator" className="field w-24 px-1.5" value={op} onChange={(e) => setOp(e.target.value as FilterOp)}>
                {FILTER_OPS.map((o) => <option key={o} value={o}>{o}</option>)}
              </select>
              <input aria-label="Filter value" className="field min-w-0 flex-1" placeholder="Value" value={value} onChange={(e) => setValue(e.target.value)} />
            </div>
            <button type="submit" className="btn-secondary justify-center" disabled={value.trim() === ""}>Apply filter</button>
          </form>
        </div>
      )}
    </div>
  );
}
