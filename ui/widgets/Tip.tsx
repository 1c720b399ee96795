// A tooltip: a title and, for an action, the keys of its shortcut as this platform writes them, shown
// on hover or keyboard focus. Plain CSS, so the first screen carries no positioning library.
import type { ReactNode } from "react";
import type { ActionId } from "../app/actions/actions";
import { keyLabel } from "../app/actions/registry";

const SIDES = {
  right: "left-full top-1/2 ml-2 -translate-y-1/2",
  bottom: "left-0 top-full mt-2",
} as const;

export function Tip({ title, action, side = "right", children }: { title: string; action?: ActionId; side?: keyof typeof SIDES; children: ReactNode }) {
  return (
    <span className="group relative inline-flex">
      {children}
      <span
        role="tooltip"
        className={`tooltip pointer-events-none invisible absolute z-50 whitespace-nowrap opacity-0 transition-opacity delay-300 group-hover:visible group-hover:opacity-100 group-focus-within:visible group-focus-within:opacity-100 ${SIDES[side]}`}
      >
        {title}
        {action && <kbd className="tooltip-kbd ml-2">{keyLabel(action)}</kbd>}
      </span>
    </span>
  );
}
