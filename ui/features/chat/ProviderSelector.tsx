// The provider and model of the chat's requests, chosen among the providers that have a key. Reads and
// writes the agents' settings.
import { ChevronDown, ChevronUp, Sparkles } from "lucide-react";
import { useState, useSyncExternalStore } from "react";
import { getProviderInfo, providerCatalog, type ProviderId } from "../../agents/catalog";
import { settingsSource, subscribeSettings, writeSettings, type AgentSettings } from "../../agents/settings";
import { ProviderIcon } from "./ProviderIcon";

const KEY_OF: Record<ProviderId, keyof AgentSettings> = {
  gemini: "geminiApiKey",
  openai: "openaiApiKey",
  groq: "groqApiKey",
  orvelle: "orvelleApiKey",
};
const MODEL_OF: Record<ProviderId, keyof AgentSettings> = {
  gemini: "selectedGeminiModel",
  openai: "selectedOpenAIModel",
  groq: "selectedGroqTextModel",
  orvelle: "selectedOrvelleModel",
};

export function keyedProviders(s: AgentSettings): ProviderId[] {
  return (Object.keys(providerCatalog) as ProviderId[]).filter((p) => !!s[KEY_OF[p]]);
}

export function useAgentSettings(): AgentSettings {
  return useSyncExternalStore(subscribeSettings, () => settingsSource().read());
}

export function ProviderSelector() {
  const settings = useAgentSettings();
  const [open, setOpen] = useState(false);
  const providers = keyedProviders(settings);
  if (providers.length === 0)
    return <p className="px-4 pb-2 text-xs text-[var(--muted)]" data-testid="provider-selector">No API keys configured. Please add an API key in settings.</p>;
  const provider = settings.textGenerationProvider ? getProviderInfo(settings.textGenerationProvider) : undefined;
  const modelKey = provider ? String(settings[MODEL_OF[provider.id]] ?? "") : "";
  const model = provider?.models.find((m) => m.key === modelKey);
  const label = provider && model ? `${provider.name} · ${model.shortName}` : "Select AI";

  if (!open)
    return (
      <div className="px-4 pb-2" data-testid="provider-selector">
        <button className="btn-secondary py-1 text-xs" onClick={() => setOpen(true)}>
          {provider ? <ProviderIcon icon={provider.icon} size={13} /> : <Sparkles size={13} aria-hidden />}
          {label}
          <ChevronDown size={13} aria-hidden />
        </button>
      </div>
    );
  return (
    <div className="mx-4 mb-2 rounded-lg border border-[var(--line)] bg-[var(--panel)] p-3 text-xs" data-testid="provider-selector">
      <div className="mb-2 flex items-center justify-between">
        <p className="font-medium">Agent Provider</p>
        <button aria-label="Collapse provider selector" className="icon-btn p-1" onClick={() => setOpen(false)}>
          <ChevronUp size={14} aria-hidden />
        </button>
      </div>
      <div className="grid grid-cols-2 gap-2">
        <label className="flex flex-col gap-1">
          <span className="text-[var(--muted)]">Provider</span>
          <select
            className="field py-1 text-xs"
            value={provider && providers.includes(provider.id) ? provider.id : ""}
            onChange={(e) => writeSettings({ textGenerationProvider: (e.target.value || null) as ProviderId | null })}
          >
            <option value="" disabled>Select provider</option>
            {providers.map((p) => (
              <option key={p} value={p}>{providerCatalog[p].name}</option>
            ))}
          </select>
        </label>
        <label className="flex flex-col gap-1">
          <span className="text-[var(--muted)]">Model</span>
          <select
            className="field py-1 text-xs"
            value={model?.key ?? ""}
            disabled={!provider}
            onChange={(e) => provider && writeSettings({ [MODEL_OF[provider.id]]: e.target.value } as Partial<AgentSettings>)}
          >
            <option value="" disabled>Select model</option>
            {provider?.models.map((m) => (
              <option key={m.key} value={m.key}>{m.name}</option>
            ))}
          </select>
        </label>
      </div>
      {provider && model && (
        <p className="mt-2 text-[var(--muted)]">
          Using {provider.name} · {model.shortName}
          <span className="block text-[var(--faint)]">{model.description}</span>
        </p>
      )}
    </div>
  );
}
