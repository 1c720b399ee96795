// A tooltip: a title and, optionally, the keys of its shortcut, shown beside the element on hover or
// keyboard focus. Plain CSS, so the first screen carries no positioning library.
import type { ReactNode } from "react";

export function Tip({ title, keys, children }: { title: string; keys?: string; children: ReactNode }) {
  return (
    <span className="group relative inline-flex">
      {children}
      <span
        role="tooltip"
        className="tooltip pointer-events-none invisible absolute left-full top-1/2 z-50 ml-2 -translate-y-1/2 whitespace-nowrap opacity-0 transition-opacity delay-300 group-hover:visible group-hover:opacity-100 group-focus-within:visible group-focus-within:opacity-100"
      >
        {title}
        {keys && <kbd className="kbd ml-2 border-neutral-600">{keys}</kbd>}
      </span>
    </span>
  );
}
