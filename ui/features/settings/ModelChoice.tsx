// A small set of model buttons with "Current model: " and the chosen key under them.
import type { ModelInfo } from "../../agents/catalog";

export function ModelChoice({ label, models, value, onChange }: { label: string; models: readonly ModelInfo[]; value: string; onChange(key: string): void }) {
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
            onClick={() => onChange(m.key)}
          >
            {m.name}
          </button>
        ))}
      </div>
      <p className="mt-1.5 text-xs text-[var(--muted)]">Current model: <span className="font-mono">{value}</span></p>
    </div>
  );
}
