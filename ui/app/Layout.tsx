// Every page but sign-in: the sidebar beside the page. The settings and help pages start with the
// sidebar folded and show no wide column.
import { useEffect, useLayoutEffect } from "react";
import { Outlet, useLocation } from "react-router";
import { logToHost } from "../bridge/log";
import { Sidebar } from "./Sidebar";
import { useLayoutStore } from "./useLayoutStore";
import { useShortcuts } from "./useShortcuts";

let announced = false;

export function Layout() {
  const { pathname } = useLocation();
  const narrowOnly = pathname === "/account" || pathname === "/help";
  const setSidebarFolded = useLayoutStore((s) => s.setSidebarFolded);
  useShortcuts();
  useEffect(() => {
    if (narrowOnly) setSidebarFolded(true);
  }, [narrowOnly, setSidebarFolded]);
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
    <div className="flex h-screen overflow-hidden">
      <Sidebar wide={!narrowOnly} />
      <main className="min-w-0 flex-1">
        <Outlet />
      </main>
    </div>
  );
}
