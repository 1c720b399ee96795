// The page a table page shows, loaded whenever the table, the page or the visible columns change. Only the
// answer for what is asked now is shown: a late answer (the user flipped on, or opened another table)
// only fills the cache. A page the cache holds shows in the very render that asks for it, so a flip to a
// prefetched page goes through no loading state.
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../../bridge/invoke";
import type { UnifiedTableRow } from "../../store/types";
import { cachedPage, loadPage, takeCachedPage, type LoadedPage } from "./loadPage";

export interface PageState {
  loaded: LoadedPage | null;
  loading: boolean;
  error: string | null;
}

interface HeldState extends PageState {
  /** What the state answers: a render with another table, page or columns has not started its load yet. */
  asked: string;
}

export function usePageLoader(table: UnifiedTableRow | null, page: number, columns: string[]) {
  const columnsKey = columns.join("\u0000");
  const askedNow = `${table?.id ?? ""}\u0001${page}\u0001${columnsKey}`;
  const [state, setState] = useState<HeldState>({ loaded: null, loading: false, error: null, asked: "" });
  const asked = useRef(0);
  const shownFromCache = useRef<LoadedPage | undefined>(undefined);

  const load = useCallback(
    async (fresh: boolean): Promise<PageState> => {
      if (!table) return { loaded: null, loading: false, error: null };
      const ticket = ++asked.current;
      const cached = fresh ? undefined : takeCachedPage(table, page, columns);
      if (cached) {
        // The render that asked already shows it: a state of its own would only render the page again.
        if (cached.data !== shownFromCache.current?.data) setState({ loaded: cached, loading: false, error: null, asked: askedNow });
        return { loaded: cached, loading: false, error: null };
      }
      setState((s) => ({ ...s, loading: true, error: null, asked: askedNow }));
      let next: PageState;
      try {
        next = { loaded: await loadPage(table, page, columns, fresh), loading: false, error: null };
      } catch (error) {
        next = { loaded: null, loading: false, error: errorText(error, "Failed to load table data") };
      }
      if (ticket === asked.current) setState({ ...next, asked: askedNow });
      return next;
    },
    // askedNow stands for the table's id, the page and the columns' content.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [table, askedNow],
  );

  // Before the paint, not after it: a page already on its way (read ahead at the click) is taken up as
  // soon as it arrives instead of waiting for the frame that shows the loading state.
  useLayoutEffect(() => {
    void load(false);
  }, [load]);
  // A reload asked for later (a Refresh that first read the file's facts) reads what is asked then.
  const latest = useRef(load);
  latest.current = load;

  // Until the load for what is asked now has begun, the state still answers the previous question,
  // unless the cache holds the answer.
  const current = state.asked === askedNow;
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const ready = useMemo(() => (current || !table ? undefined : cachedPage(table, page, columns)), [current, askedNow, table]);
  shownFromCache.current = ready;
  const reload = () => latest.current(true);
  if (ready) return { loaded: ready, error: null, loading: false, reload };
  return { loaded: state.loaded, error: current ? state.error : null, loading: state.loading || (Boolean(table) && !current), reload };
}
