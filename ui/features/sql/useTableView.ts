// The sort and filter of a table page: while one is applied the page reads the view's result file (its
// own entries in the page cache, keyed by that file); clearing it goes back to the table itself.
import { useMemo, useState } from "react";
import { errorText } from "../../bridge/invoke";
import type { UnifiedTableRow } from "../../store/types";
import { notify } from "../../widgets/notify";
import { runTableView, viewLabel, type TableView, type ViewResult } from "./wholeTable";

export function useTableView(table: UnifiedTableRow) {
  const [applied, setApplied] = useState<{ view: TableView; result: ViewResult } | null>(null);
  const [pending, setPending] = useState<TableView | null>(null);

  const apply = async (change: TableView) => {
    const next = { ...(applied?.view ?? {}), ...change };
    setPending(next);
    try {
      const result = await runTableView(table.id, next, table.num_rows);
      if (!result.path) notify.info("No rows match the filter");
      else setApplied({ view: next, result });
    } catch (error) {
      notify.error("Failed to sort or filter the table", { description: errorText(error) });
    } finally {
      setPending(null);
    }
  };

  const source = useMemo<UnifiedTableRow>(
    () =>
      applied?.result.path
        ? { ...table, id: applied.result.path, table_type: "local_csv", filepath: applied.result.path, num_rows: applied.result.total }
        : table,
    [table, applied],
  );
  const shown = pending ?? applied?.view ?? null;
  return {
    source,
    busy: pending !== null,
    label: shown ? viewLabel(shown) : "",
    /** The sort and filter in effect (or being applied), for the column headers' marks. */
    shown,
    apply: (change: TableView) => void apply(change),
    clear: () => setApplied(null),
  };
}
