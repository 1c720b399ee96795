// A column's profile with its histogram drawn as bars; computed when first asked for.
import { LoaderCircle } from "lucide-react";
import { useEffect, useState } from "react";
import { errorText } from "../../bridge/invoke";
import { Dialog } from "../../widgets/Dialog";
import { formatCount } from "../../widgets/format";
import { columnProfile, type ColumnProfile } from "./columnProfile";

function Chart({ bins }: { bins: ColumnProfile["bins"] }) {
  const top = Math.max(1, ...bins.map((b) => b.count));
  const barH = 18;
  return (
    <svg role="img" aria-label="Histogram" data-testid="profile-chart" width="100%" height={bins.length * (barH + 4)} className="overflow-visible">
      {bins.map((b, i) => (
        <g key={i} transform={`translate(0, ${i * (barH + 4)})`}>
          <text x="0" y={barH - 5} fontSize="11" fill="var(--muted)">{b.label.length > 16 ? b.label.slice(0, 15) + "…" : b.label}</text>
          <rect x="112" y="0" height={barH} rx="3" width={`${Math.max(0.5, (b.count / top) * 60)}%`} fill="var(--accent)" opacity="0.8" />
          <text x="100%" y={barH - 5} fontSize="11" textAnchor="end" fill="var(--text)">{formatCount(b.count)}</text>
        </g>
      ))}
    </svg>
  );
}

export function ProfileDialog({ tableId, column, onClose }: { tableId: string; column: string; onClose(): void }) {
  const [profile, setProfile] = useState<ColumnProfile | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    columnProfile(tableId, column).then(
      (p) => live && setProfile(p),
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [tableId, column]);
  const facts: [string, string][] = profile
    ? [["Type", profile.type], ["Count", formatCount(profile.count)], ["Nulls", formatCount(profile.nulls)], ["Distinct", formatCount(profile.distinct)], ["Min", profile.min], ["Max", profile.max]]
    : [];
  return (
    <Dialog title={`Profile of ${column}`} onClose={onClose} testId="column-profile">
      {error ? (
        <p className="text-sm text-red-600 dark:text-red-400">{error}</p>
      ) : !profile ? (
        <div className="flex justify-center py-8"><LoaderCircle className="animate-spin text-[var(--muted)]" aria-label="Computing profile" /></div>
      ) : (
        <div className="flex flex-col gap-4">
          <dl className="grid grid-cols-3 gap-2 text-sm">
            {facts.map(([k, v]) => (
              <div key={k} className="rounded-lg border border-[var(--line)] bg-[var(--panel)] px-2.5 py-1.5">
                <dt className="text-xs text-[var(--muted)]">{k}</dt>
                <dd className="truncate font-medium" title={v}>{v || "—"}</dd>
              </div>
            ))}
          </dl>
          <Chart bins={profile.bins} />
        </div>
      )}
    </Dialog>
  );
}
