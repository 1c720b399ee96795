// One provider's key: a masked field with Save and Clear, where to get a key, and its model choice.
import { useEffect, useState } from "react";
import { providerCatalog, type ProviderId } from "../../agents/catalog";
import { openUrl } from "../../bridge/shell";
import { errorText } from "../../bridge/invoke";
import { notify } from "../../widgets/notify";
import { ModelChoice } from "./ModelChoice";
import { setApiKey, useSettingsStore, type KeyField, type ModelField } from "./settingsStore";

export interface KeySectionSpec {
  provider: Exclude<ProviderId, "orvelle">;
  name: string;
  keyField: KeyField;
  modelField: ModelField;
  modelLabel: string;
  linkText: string;
  linkUrl: string;
}

export const KEY_SECTIONS: readonly KeySectionSpec[] = [
  { provider: "gemini", name: "Gemini", keyField: "geminiApiKey", modelField: "selectedGeminiModel", modelLabel: "Model Selection", linkText: "Google AI Studio", linkUrl: "https://aistudio.google.com/app/apikey" },
  { provider: "groq", name: "Groq", keyField: "groqApiKey", modelField: "selectedGroqTextModel", modelLabel: "Text Generation Model", linkText: "Groq Console", linkUrl: "https://console.groq.com/keys" },
  { provider: "openai", name: "OpenAI", keyField: "openaiApiKey", modelField: "selectedOpenAIModel", modelLabel: "Model Selection", linkText: "OpenAI Platform", linkUrl: "https://platform.openai.com/api-keys" },
];

export function ProviderKeySection({ spec }: { spec: KeySectionSpec }) {
  const stored = useSettingsStore((s) => s[spec.keyField]);
  const model = useSettingsStore((s) => s[spec.modelField]);
  const [field, setField] = useState(stored ?? "");
  const [saving, setSaving] = useState(false);
  useEffect(() => setField(stored ?? ""), [stored]);

  const save = async () => {
    setSaving(true);
    try {
      await setApiKey(spec.keyField, field);
    } catch (error) {
      notify.error(`Failed to save the ${spec.name} API key`, { description: errorText(error) });
    }
    setTimeout(() => setSaving(false), 300);
  };
  const clear = async () => {
    setField("");
    try {
      await setApiKey(spec.keyField, null);
    } catch (error) {
      notify.error(`Failed to clear the ${spec.name} API key`, { description: errorText(error) });
    }
  };
  const id = `key-${spec.provider}`;
  return (
    <section className="border-t border-[var(--line)] pt-4" data-testid={`key-section-${spec.provider}`}>
      <div className="flex items-center gap-2">
        <label htmlFor={id} className="text-sm font-medium">{spec.name} API Key</label>
        <span className="badge">text generation</span>
      </div>
      <div className="mt-2 flex gap-2">
        <input
          id={id}
          type="password"
          autoComplete="off"
          spellCheck={false}
          className="field min-w-0 flex-1 font-mono"
          placeholder={`Enter your ${spec.name} API key`}
          value={field}
          onChange={(e) => setField(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && field !== (stored ?? "") && void save()}
        />
        <button className="btn-primary" disabled={saving || field === (stored ?? "")} onClick={() => void save()}>{saving ? "Saving..." : "Save"}</button>
        {stored && <button className="btn-secondary" onClick={() => void clear()}>Clear</button>}
      </div>
      <p className="mt-1.5 text-xs text-[var(--muted)]">
        Your API key is stored locally and encrypted. Get your API key from{" "}
        <button className="text-[var(--accent-text)] hover:underline" onClick={() => void openUrl(spec.linkUrl).catch(() => undefined)}>{spec.linkText}</button>
      </p>
      {stored && (
        <ModelChoice label={spec.modelLabel} models={providerCatalog[spec.provider].models} value={model} field={spec.modelField} />
      )}
    </section>
  );
}
