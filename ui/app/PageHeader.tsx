// The header of every page: the sidebar toggle and a breadcrumb.
import type { ReactNode } from "react";
import { Tip } from "./Tip";
import { useLayoutStore } from "./useLayoutStore";

export function PageHeader({ crumbs, actions }: { crumbs: ReactNode[]; actions?: ReactNode }) {
  const toggleSidebar = useLayoutStore((s) => s.toggleSidebar);
  return (
    <header className="flex h-12 shrink-0 items-center gap-3 border-b border-neutral-200 px-3 dark:border-neutral-800">
      <Tip title="Toggle sidebar" keys="⌘ B">
        <button aria-label="Toggle sidebar" className="icon-btn" onClick={toggleSidebar}>☰</button>
      </Tip>
      <nav aria-label="Breadcrumb" className="flex items-center gap-2 text-sm">
        {crumbs.map((c, i) => (
          <span key={i} className={i === crumbs.length - 1 ? "font-medium" : "text-neutral-500"}>
            {i > 0 && <span className="mr-2 text-neutral-400">/</span>}
            {c}
          </span>
        ))}
      </nav>
      <div className="ml-auto flex gap-2">{actions}</div>
    </header>
  );
}
