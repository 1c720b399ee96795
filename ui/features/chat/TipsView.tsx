// The "Tips" tab: example requests. Choosing one sets the pending message, which the input sends.
import { Blocks, Globe, Search } from "lucide-react";
import { useState } from "react";
import { useChatStore } from "./useChatStore";

export const SCRAPING_PROMPT = "Visit hackernews and";
export const SCRAPING_ACTIONS = ["Get the top story titles and view counts", "Get comments of the first article"];
export const LOOKUP_PROMPT = "Search for nvidia stock price";
export const BUILD_PROMPT =
  'Open https://chat.mistral.ai, type "Implement a simple timer app in React with start, pause and reset buttons" into the prompt box found by the selector textarea, then after one second press the submit button found by the selector button[type="submit"]';
export const QUICK_STARTS = [
  "Learn about quantum computing",
  "Search for latest AI news",
  "Explain how React hooks work",
  "Research climate change solutions",
  "Summarize recent tech trends",
  "Find recipes for pasta",
];

const pend = (text: string) => useChatStore.getState().setPendingMessage(text);

export function TipsView() {
  const [action, setAction] = useState("");
  return (
    <div className="min-h-0 flex-1 overflow-y-auto p-5" data-testid="tips-view">
      <h2 className="text-lg font-semibold">What can I help you with?</h2>
      <p className="text-sm text-[var(--muted)]">Explore these capabilities</p>
      <div className="mt-4 space-y-3">
        <div className="card">
          <p className="flex items-center gap-2 font-medium"><Globe size={16} aria-hidden />Web Scraping</p>
          <p className="text-sm text-[var(--muted)]">Extract data from websites</p>
          <p className="mt-2 text-sm italic">"{SCRAPING_PROMPT}"</p>
          <div className="mt-2 flex gap-2">
            <select aria-label="Action" className="field min-w-0 flex-1 py-1 text-xs" value={action} onChange={(e) => setAction(e.target.value)}>
              <option value="" disabled>Select an action</option>
              {SCRAPING_ACTIONS.map((a) => (
                <option key={a} value={a}>{a}</option>
              ))}
            </select>
            <button
              className="btn-primary py-1 text-xs"
              disabled={!action}
              onClick={() => {
                pend(`${SCRAPING_PROMPT} ${action.toLowerCase()}`);
                setAction("");
              }}
            >
              Run
            </button>
          </div>
        </div>
        <button className="card block w-full text-left hover:bg-[var(--hover)]" onClick={() => pend(LOOKUP_PROMPT)}>
          <p className="flex items-center gap-2 font-medium"><Search size={16} aria-hidden />Information Lookup</p>
          <p className="text-sm text-[var(--muted)]">Search and retrieve information</p>
          <p className="mt-2 text-sm italic">"{LOOKUP_PROMPT}"</p>
        </button>
        <button className="card block w-full text-left hover:bg-[var(--hover)]" onClick={() => pend(BUILD_PROMPT)}>
          <p className="flex items-center gap-2 font-medium"><Blocks size={16} aria-hidden />Build Applications</p>
          <p className="text-sm text-[var(--muted)]">Create interactive apps and tools</p>
          <p className="mt-2 line-clamp-3 text-sm italic">"{BUILD_PROMPT}"</p>
        </button>
      </div>
      <p className="mt-5 text-sm font-medium">Quick starts</p>
      <div className="mt-2 flex flex-wrap gap-2">
        {QUICK_STARTS.map((q) => (
          <button key={q} className="btn-secondary py-1 text-xs" onClick={() => pend(q)}>{q}</button>
        ))}
      </div>
    </div>
  );
}
