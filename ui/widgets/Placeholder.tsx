// The body of a page whose screen is still to come: an icon, a title and a line, centred.
import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

export function Placeholder({ icon: Icon, title, text, children }: { icon: LucideIcon; title: string; text: string; children?: ReactNode }) {
  return (
    <div className="flex flex-1 items-center justify-center p-8">
      <div className="flex max-w-sm flex-col items-center text-center">
        <span className="placeholder-icon">
          <Icon size={28} aria-hidden />
        </span>
        <h2 className="mt-4 text-base font-semibold">{title}</h2>
        <p className="mt-1 text-sm text-[var(--muted)]">{text}</p>
        {children}
      </div>
    </div>
  );
}
