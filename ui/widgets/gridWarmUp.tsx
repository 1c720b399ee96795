// A grid rendered once off the page, where nothing lays it out and nobody sees it: the first table a
// user opens then runs code the script engine has run before, instead of paying for its first run.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { DataGrid } from "./DataGrid";

const COLUMNS = Array.from({ length: 12 }, (_, i) => `column ${i + 1}`);
const cell = (row: number, column: number) => (column === 0 ? row : `value ${row}.${column}`);
let warmed = false;

/** Renders a grid once, off the page, then lets it go. Runs once per start. */
export function warmUpGrid(): void {
  if (warmed) return;
  warmed = true;
  const root = createRoot(document.createElement("div"));
  flushSync(() => root.render(<DataGrid columns={COLUMNS} rowCount={100} cell={cell} />));
  root.unmount();
}
