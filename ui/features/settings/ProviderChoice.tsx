// "Provider Settings": which provider serves chats, titles and the other agents. A provider without its
// key cannot be chosen.
import { Check, ChevronDown } from "lucide-react";
import { useRef, useState } from "react";
import { errorText } from "../../bridge/invoke";
import { notify } from "../../widgets/notify";
import { useDismiss } from "../../widgets/useDismiss";
import type { ProviderId } from "../../agents/catalog";
import { setTextGenerationProvider, useSettingsStore } from "./settingsStore";

const CHOICES: { id: ProviderId | null; name: string }[] = [
  { id: null, name: "None" },
  { id: "orvelle", name: "Orvelle" },
  { id: "gemini", name: "Gemini" },
  { id: "openai", name: "OpenAI" },
  { id: "groq", name: "Groq" },
];

export function ProviderChoice() {
  const s = useSettingsStore();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useDismiss(box, open, () => setOpen(false));
  const hasKey: Record<ProviderId, boolean> = { orvelle: !!s.orvelleApiKey, gemini: !!s.geminiApiKey, openai: !!s.openaiApiKey, groq: !!s.groqApiKey };
  const current = s.textGenerationProvider ? CHOICES.find((c) => c.id === s.textGenerationProvider) : undefined;
  return (
    <div className="card" data-testid="provider-settings">
      <h2 className="font-semibold">Provider Settings</h2>
      <p className="text-sm text-[var(--muted)]">Configure your default AI providers for different use cases</p>
      <h3 className="mt-4 text-sm font-medium">Text Generation</h3>
      <div ref={box} className="relative mt-2 w-64">
        <span className="text-xs text-[var(--muted)]" id="provider-label">Provider</span>
        <button
          aria-haspopup="listbox"
          aria-expanded={open}
          aria-labelledby="provider-label"
          className="field mt-1 flex w-full items-center justify-between text-left"
          onClick={() => setOpen(!open)}
        >
          <span className={current ? "" : "text-[var(--muted)]"}>{current?.name ?? "Select provider"}</span>
          <ChevronDown size={14} aria-hidden />
        </button>
        {open && (
          <ul role="listbox" aria-labelledby="provider-label" className="card absolute z-20 mt-1 w-full p-1 shadow-lg">
            {CHOICES.map((c) => {
              const available = c.id === null || hasKey[c.id];
              return (
                <li
                  key={c.name}
                  role="option"
                  aria-selected={c.id === s.textGenerationProvider}
                  aria-disabled={!available}
                  className={`list-row flex items-center gap-2 ${available ? "" : "cursor-not-allowed opacity-50"}`}
                  onClick={() => {
                    if (!available) return;
                    void setTextGenerationProvider(c.id).catch((error) => notify.error("Failed to save the provider", { description: errorText(error) }));
                    setOpen(false);
                  }}
                >
                  <span className="flex-1">{c.name}</span>
                  {!available && <span className="badge">{c.id === "orvelle" ? "Not signed in" : "No API Key"}</span>}
                  {c.id === s.textGenerationProvider && <Check size={14} aria-hidden />}
                </li>
              );
            })}
          </ul>
        )}
      </div>
      <p className="mt-2 text-xs text-[var(--muted)]">
        {s.textGenerationProvider ? "Used for: Chat conversations and title generation" : "Configure API keys above to enable provider selection"}
      </p>
    </div>
  );
}
