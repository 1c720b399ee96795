// Every page but sign-in: the sidebar beside the page.
import { Suspense, useLayoutEffect } from "react";
import { Outlet, useNavigate } from "react-router";
import { handleImportFile } from "../features/tables/importFiles";
import { askYesNo } from "../widgets/ConfirmDialog";
import { logToHost } from "../bridge/log";
import { useLayoutStore } from "../state/useLayoutStore";
import { useAction } from "./actions/registry";
import { Sidebar } from "./Sidebar";

let announced = false;

export function Layout() {
  const navigate = useNavigate();
  useAction("toggleSidebar", useLayoutStore.getState().toggleSidebar);
  useAction("importFiles", () => void handleImportFile(undefined, { confirm: askYesNo, navigate: (to) => void navigate(to) }));
  // Announced at the first commit: the page answers clicks and keys from then on. The line carries the
  // page's own clock, since the line itself reaches the log some tens of milliseconds later.
  useLayoutEffect(() => {
    if (announced) return;
    announced = true;
    performance.mark("ui-ready");
    const at = Math.round(performance.now());
    logToHost("info", `User interface ready ${at} ms after navigation start (${Math.round(performance.timeOrigin)})`);
  }, []);
  return (
    <div className="flex h-screen overflow-hidden" data-testid="layout">
      <Sidebar />
      <main className="flex min-w-0 flex-1 flex-col bg-[var(--bg)]">
        <Suspense fallback={<PageLoading />}>
          <Outlet />
        </Suspense>
      </main>
    </div>
  );
}

/** Shown for the moment a page's code is still loading. */
export function PageLoading() {
  return <div className="flex-1" aria-busy="true" />;
}
