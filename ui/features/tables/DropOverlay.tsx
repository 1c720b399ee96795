// Shown while files are dragged over the window.
import { FileDown } from "lucide-react";
import { useDropStore } from "./fileArrivals";

export function DropOverlay() {
  const dragging = useDropStore((s) => s.dragging);
  if (!dragging) return null;
  return (
    <div className="pointer-events-none fixed inset-3 z-50 flex items-center justify-center rounded-2xl border-2 border-dashed border-[var(--accent)] bg-[var(--bg)]/85" data-testid="drop-overlay">
      <div className="flex flex-col items-center text-center">
        <span className="placeholder-icon"><FileDown size={28} aria-hidden /></span>
        <h2 className="mt-3 font-semibold">Drop CSV, JSON, JSONL, or Parquet files to import</h2>
        <p className="mt-1 text-sm text-[var(--muted)]">Release to import your files into Tables</p>
      </div>
    </div>
  );
}
