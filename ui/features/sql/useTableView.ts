// The sort and filter of a table page: while one is applied the page reads the view's result file (its
// own entries in the page cache, keyed by that file); clearing it goes back to the table itself. Only
// the newest request counts: a change builds on the one before it even while that is still running, an
// older answer that arrives late is dropped, and a clear drops whatever is still running. When the
// table's file changes (a refresh found it grown), the view in effect runs again over the new file.
import { useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../../bridge/invoke";
import type { UnifiedTableRow } from "../../store/types";
import { notify } from "../../widgets/notify";
import { runTableView, viewLabel, type TableView, type ViewResult } from "./wholeTable";

const fileVersion = (t: UnifiedTableRow) => [t.filepath, t.num_rows, t.filesize, t.modified_at, t.column_names].join("\u0001");

export function useTableView(table: UnifiedTableRow) {
  const [applied, setApplied] = useState<{ view: TableView; result: ViewResult } | null>(null);
  const [pending, setPending] = useState<TableView | null>(null);
  // The newest request (what the next change builds on) and the view in effect, for the handlers.
  const latest = useRef<{ ticket: number; view: TableView | null; inEffect: TableView | null }>({ ticket: 0, view: null, inEffect: null });

  const run = async (next: TableView) => {
    const ticket = ++latest.current.ticket;
    latest.current.view = next;
    setPending(next);
    try {
      const result = await runTableView(table.id, next, table.num_rows);
      if (ticket !== latest.current.ticket) return;
      if (!result.path) {
        notify.info("No rows match the filter");
        latest.current.view = latest.current.inEffect;
      } else {
        latest.current.inEffect = next;
        setApplied({ view: next, result });
      }
    } catch (error) {
      if (ticket !== latest.current.ticket) return;
      latest.current.view = latest.current.inEffect;
      notify.error("Failed to sort or filter the table", { description: errorText(error) });
    }
    setPending(null);
  };

  const clear = () => {
    latest.current = { ticket: latest.current.ticket + 1, view: null, inEffect: null };
    setPending(null);
    setApplied(null);
  };

  // The same view over the file as it is now.
  const version = fileVersion(table);
  const ranOver = useRef(version);
  useEffect(() => {
    if (ranOver.current === version) return;
    ranOver.current = version;
    if (latest.current.view) void run(latest.current.view);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [version]);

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
    apply: (change: TableView) => void run({ ...(latest.current.view ?? {}), ...change }),
    clear,
  };
}
