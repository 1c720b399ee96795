// Covers the window while an import runs. No backdrop blur: without a GPU every frame of the spinner
// would blur the whole window again on the CPU, beside the import it waits for.
import { LoaderCircle } from "lucide-react";
import { useImportStore } from "./importFiles";

export function ImportingOverlay() {
  const importing = useImportStore((s) => s.importing);
  if (!importing) return null;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-[var(--bg)]/90" data-testid="importing-overlay">
      <div className="flex flex-col items-center text-center">
        <LoaderCircle size={32} aria-hidden className="animate-spin text-[var(--accent)]" />
        <h2 className="mt-3 font-semibold">Importing files...</h2>
        <p className="mt-1 text-sm text-[var(--muted)]">Please wait while your files are being processed</p>
      </div>
    </div>
  );
}
