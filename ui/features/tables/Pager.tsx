// "Page n of m", Previous, the page button that opens Go to Page, Next.
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useState } from "react";
import { Dialog } from "../../widgets/Dialog";
import { Tip } from "../../widgets/Tip";

/** The 0-based page for what the user typed, or null when it is not a page number. */
export function parsePageInput(text: string, pages: number): number | null {
  if (!/^\d+$/.test(text.trim())) return null;
  const n = Number(text.trim());
  return n >= 1 && n <= pages ? n - 1 : null;
}

export function Pager({ page, pages, loading, onPage }: { page: number; pages: number; loading: boolean; onPage(page: number): void }) {
  const [asking, setAsking] = useState(false);
  const [input, setInput] = useState("");
  const go = () => {
    const target = parsePageInput(input, pages);
    if (target === null) return setInput("");
    onPage(target);
    setAsking(false);
    setInput("");
  };
  return (
    <div className="flex h-11 shrink-0 items-center gap-2 border-t border-[var(--line)] px-3 text-sm" data-testid="pager">
      <span className="flex-1 text-[var(--muted)]">Page {page + 1} of {pages}</span>
      <Tip title="Previous" action="prevPage" side="bottom">
        <button className="btn-secondary" disabled={loading || page === 0} onClick={() => onPage(page - 1)}><ChevronLeft size={14} aria-hidden />Previous</button>
      </Tip>
      <Tip title="Click to navigate to page" side="bottom">
        <button className="btn-secondary" onClick={() => setAsking(true)}>Page {page + 1}</button>
      </Tip>
      <Tip title="Next" action="nextPage" side="bottom">
        <button className="btn-secondary" disabled={loading || page >= pages - 1} onClick={() => onPage(page + 1)}>Next<ChevronRight size={14} aria-hidden /></button>
      </Tip>
      {asking && (
        <Dialog title="Go to Page" description={`Enter a page number (1-${pages})`} onClose={() => setAsking(false)} testId="go-to-page">
          <form className="flex gap-2" onSubmit={(e) => (e.preventDefault(), go())}>
            <input autoFocus inputMode="numeric" className="field flex-1" placeholder={`1-${pages}`} value={input} onChange={(e) => setInput(e.target.value.replace(/\D/g, ""))} />
            <button type="submit" className="btn-primary">Go</button>
          </form>
        </Dialog>
      )}
    </div>
  );
}
