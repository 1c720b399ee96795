// A modal dialog: a title, an optional description, its body; Escape or a click beside it closes it.
import { X } from "lucide-react";
import { useEffect, type ReactNode } from "react";

export function Dialog({ title, description, onClose, children, wide = false, testId }: {
  title: ReactNode;
  description?: ReactNode;
  onClose(): void;
  children: ReactNode;
  wide?: boolean;
  testId?: string;
}) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/40 p-6" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div role="dialog" aria-modal="true" data-testid={testId} className={`card flex max-h-[85vh] w-full flex-col shadow-xl ${wide ? "max-w-2xl" : "max-w-md"}`}>
        <div className="flex items-start gap-3">
          <div className="min-w-0 flex-1">
            <h2 className="text-base font-semibold">{title}</h2>
            {description && <p className="mt-1 text-sm text-[var(--muted)]">{description}</p>}
          </div>
          <button aria-label="Close" className="icon-btn -mr-1 -mt-1" onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <div className="mt-4 min-h-0 overflow-y-auto">{children}</div>
      </div>
    </div>
  );
}
