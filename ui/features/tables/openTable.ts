// Opening a table's page from a list: the page goes once what its first render needs is here (the page
// of rows it opens on, and its code), or after a moment at most. Its first frame then shows the rows,
// instead of a frame with a loading line whose layout and paint hold up the rows behind it.
import { currentPath } from "../../app/navigation";
import type { UnifiedTableRow } from "../../store/types";
import { readTablePageAhead } from "./loadPage";
import { loadTablePageCode } from "./tablePageCode";
import { parseColumns, useTableViewStore } from "./useTableViewStore";

/** How long an opening waits before the page shows with its loading line instead. */
export const OPENING_WAIT_MS = 150;
let openings = 0;

/**
 * Opens `table`'s page through `go`. Of openings still waiting only the last one goes, and none goes
 * after the user went elsewhere meanwhile.
 */
export async function openWhenReady(table: UnifiedTableRow, go: () => void): Promise<void> {
  const ticket = ++openings;
  const from = currentPath();
  const view = useTableViewStore.getState();
  // The page it opens on: its page and columns of this run.
  const read = readTablePageAhead(table, view.pages[table.id] ?? 0, view.selections[table.id] ?? parseColumns(table.column_names));
  const code = loadTablePageCode().catch(() => undefined);
  await Promise.race([Promise.all([read, code]), new Promise((r) => setTimeout(r, OPENING_WAIT_MS))]);
  if (ticket === openings && currentPath() === from) go();
}
