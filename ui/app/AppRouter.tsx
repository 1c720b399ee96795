// The app's router over the browser's history. A route change renders as a transition, so a page whose
// code is still loading leaves the last page up meanwhile, except where the new page can render at once
// (the tables home, a table's page once its code is here): as a transition it would wait behind other
// work, and come in a frame of its own after the one that took the last page away.
import { startTransition, useLayoutEffect, useState, type ReactNode } from "react";
import { Router, UNSAFE_createBrowserHistory as createBrowserHistory, type Location } from "react-router";
import { tablePageCodeLoaded } from "../features/tables/tablePageCode";

const rendersAtOnce = ({ pathname }: Location) =>
  pathname === "/tables" || (pathname.startsWith("/tables/") && tablePageCodeLoaded());

export function AppRouter({ children }: { children: ReactNode }) {
  const [history] = useState(() => createBrowserHistory({ v5Compat: true }));
  const [state, setState] = useState({ action: history.action, location: history.location });
  useLayoutEffect(
    () => history.listen((update) => (rendersAtOnce(update.location) ? setState(update) : startTransition(() => setState(update)))),
    [history],
  );
  return (
    <Router navigator={history} location={state.location} navigationType={state.action}>
      {children}
    </Router>
  );
}
