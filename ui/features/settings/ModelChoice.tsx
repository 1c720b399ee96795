// A small set of model buttons with "Current model: " and the chosen key under them. A choice is stored at
// once; one that cannot be stored is undone and said.
import type { ModelInfo } from "../../agents/catalog";
import { errorText } from "../../bridge/invoke";
import { notify } from "../../widgets/notify";
import { setModel, type ModelField } from "./settingsStore";

export function ModelChoice({ label, models, value, field }: { label: string; models: readonly ModelInfo[]; value: string; field: ModelField }) {
  const choose = (key: string) => void setModel(field, key).catch((error) => notify.error("Failed to save the model", { description: errorText(error) }));
  return (
    <div className="mt-3">
      <p className="text-xs font-medium text-[var(--muted)]">{label}</p>
      <div role="radiogroup" aria-label={label} className="mt-1.5 flex flex-wrap gap-1.5">
        {models.map((m) => (
          <button
            key={m.key}
            role="radio"
            aria-checked={m.key === value}
            className={m.key === value ? "btn-primary" : "btn-secondary"}
            onClick={() => choose(m.key)}
          >
            {m.name}
          </button>
        ))}
      </div>
      <p className="mt-1.5 text-xs text-[var(--muted)]">Current model: <span className="font-mono">{value}</span></p>
    </div>
  );
}
