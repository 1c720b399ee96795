// The table page's code, loaded on demand (launch carries only the tables home). React.lazy suspends at a
// page's first render even when its code is already here, and the fallback costs a frame before the
// table shows; code loaded ahead (after start, or while a file is read) is handed over at once instead.
import { lazy, type ComponentType } from "react";

type PageModule = { default: ComponentType; warmUpGrid(): void };

let loaded: PageModule | null = null;

/** Loads the table page's code; later first renders of the page then need no wait. */
export function loadTablePageCode(): Promise<PageModule> {
  return import("./TablePage").then((module) => (loaded = module));
}

/**
 * Loads the table page's code and then runs the grid's code once off the page, for a moment when nothing
 * waits on the main thread (after start, while a file's import reads it): the first table opened then
 * does not pay for that code's first run.
 */
export function loadAndWarmTablePageCode(): Promise<void> {
  return loadTablePageCode().then((module) => void setTimeout(module.warmUpGrid, 0));
}

/** A thenable that answers at once: React.lazy then renders the page in the same pass. */
const ready = (module: PageModule) => ({ then: (resolve: (m: PageModule) => void) => resolve(module) }) as unknown as Promise<PageModule>;

/** Whether the page would render without waiting for its code. */
export const tablePageCodeLoaded = () => loaded !== null;

export const LazyTablePage = lazy(() => (loaded ? ready(loaded) : loadTablePageCode()));
