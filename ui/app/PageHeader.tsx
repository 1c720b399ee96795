// The header of every page: the sidebar toggle (where the page has the wide column) and a breadcrumb.
import { PanelLeft } from "lucide-react";
import type { ReactNode } from "react";
import { useLocation } from "react-router";
import { isNarrowOnly, useLayoutStore } from "../state/useLayoutStore";
import { Tip } from "../widgets/Tip";

export function PageHeader({ crumbs, actions }: { crumbs: ReactNode[]; actions?: ReactNode }) {
  const toggleSidebar = useLayoutStore((s) => s.toggleSidebar);
  const { pathname } = useLocation();
  return (
    <header className="flex h-12 shrink-0 items-center gap-3 border-b border-[var(--line)] px-3">
      {!isNarrowOnly(pathname) && (
        <Tip title="Toggle sidebar" action="toggleSidebar" side="bottom">
          <button aria-label="Toggle sidebar" className="icon-btn" onClick={toggleSidebar}>
            <PanelLeft size={18} aria-hidden />
          </button>
        </Tip>
      )}
      <nav aria-label="Breadcrumb" className="flex min-w-0 items-center gap-2 text-sm">
        {crumbs.map((c, i) => (
          <span key={i} className={`flex min-w-0 items-center gap-2 whitespace-nowrap ${i === crumbs.length - 1 ? "font-medium" : "text-[var(--muted)]"}`}>
            {i > 0 && <span className="text-[var(--faint)]">/</span>}
            {c}
          </span>
        ))}
      </nav>
      <div className="ml-auto flex gap-2">{actions}</div>
    </header>
  );
}
