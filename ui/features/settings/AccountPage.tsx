// "/account": the profile, provider keys and models, the provider choice, the local database and the
// application's version.
import { useEffect, useState } from "react";
import { PageHeader } from "../../app/PageHeader";
import { appVersion, osInfo, type OsInfo } from "../../bridge/shell";
import { DatabaseCard } from "./DatabaseCard";
import { OrvelleKeySection } from "./OrvelleKeySection";
import { ProviderChoice } from "./ProviderChoice";
import { KEY_SECTIONS, ProviderKeySection } from "./ProviderKeySection";
import { initialsOf } from "./initials";
import { useSettingsStore } from "./settingsStore";

function ProfileCard() {
  const user = useSettingsStore((s) => s.user);
  if (!user) return null;
  return (
    <div className="card flex items-center gap-4" data-testid="profile-card">
      <span className="flex size-12 items-center justify-center rounded-full bg-[var(--accent-soft)] text-lg font-semibold text-[var(--accent-text)]">{initialsOf(user)}</span>
      <div className="min-w-0 flex-1">
        <p className="truncate font-semibold">{user.name}</p>
        <p className="text-sm text-[var(--muted)]">Account Information</p>
        <dl className="mt-2 grid grid-cols-[auto_1fr] gap-x-4 text-sm">
          <dt className="text-[var(--muted)]">Name</dt>
          <dd className="truncate">{user.name}</dd>
          <dt className="text-[var(--muted)]">Email</dt>
          <dd className="truncate">{user.email}</dd>
        </dl>
      </div>
    </div>
  );
}

function VersionLine() {
  const [version, setVersion] = useState<string | null>(null);
  const [os, setOs] = useState<OsInfo | null>(null);
  useEffect(() => {
    appVersion().then(setVersion, () => undefined);
    osInfo().then(setOs, () => undefined);
  }, []);
  return (
    <div className="pb-6 text-center text-xs text-[var(--faint)]">
      {version && <p>v{version}</p>}
      {os && <p>{os.platform} {os.version} ({os.arch}) · {os.family} · {os.locale}</p>}
    </div>
  );
}

export default function AccountPage() {
  return (
    <div className="flex h-full flex-col" data-testid="account-page">
      <PageHeader crumbs={["Account"]} />
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div className="mx-auto flex max-w-3xl flex-col gap-4 p-6">
          <ProfileCard />
          <div className="card flex flex-col gap-4" data-testid="api-keys">
            <div>
              <h2 className="font-semibold">API Keys</h2>
              <p className="text-sm text-[var(--muted)]">Manage your API keys for integrated services</p>
            </div>
            <OrvelleKeySection />
            <div className="rounded-lg border border-[var(--line)] bg-[var(--panel)] p-3 text-sm">
              <p className="font-medium">Bring Your Own API Key</p>
              <p className="mt-1 text-[var(--muted)]">
                You can use your own API keys from Gemini, Groq, or OpenAI. When using your own keys, LLM requests are sent directly to the provider — they never pass through Orvelle servers.
              </p>
              <p className="mt-1 text-[var(--muted)]">
                Usage limits and quotas are subject to your own API key plan with each provider. You are responsible for any costs incurred through your API keys.
              </p>
            </div>
            {KEY_SECTIONS.map((spec) => (
              <ProviderKeySection key={spec.provider} spec={spec} />
            ))}
          </div>
          <ProviderChoice />
          <DatabaseCard />
          <VersionLine />
        </div>
      </div>
    </div>
  );
}
