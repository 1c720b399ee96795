// The managed provider's part of the API keys card: the service token's state, Refresh and Logout, and
// its model choice.
import { useState } from "react";
import { providerCatalog } from "../../agents/catalog";
import { errorText } from "../../bridge/invoke";
import { notify } from "../../widgets/notify";
import { ModelChoice } from "./ModelChoice";
import { logoutToken, refreshOrvelleApiKey } from "./serviceAccount";
import { useSettingsStore } from "./settingsStore";

export function OrvelleKeySection() {
  const token = useSettingsStore((s) => s.orvelleApiKey);
  const model = useSettingsStore((s) => s.selectedOrvelleModel);
  const [refreshing, setRefreshing] = useState(false);
  const refresh = async () => {
    setRefreshing(true);
    try {
      await refreshOrvelleApiKey();
      notify.success("Token refreshed successfully");
    } catch (error) {
      notify.error(error instanceof Error && error.message ? error.message : "Failed to refresh token. Please try logging in again.");
    } finally {
      setRefreshing(false);
    }
  };
  return (
    <section data-testid="key-section-orvelle">
      <div className="flex items-center gap-2">
        <span className="text-sm font-medium">Orvelle API</span>
        <span className="badge">text generation</span>
        <span className="badge badge-accent">managed</span>
      </div>
      {token ? (
        <div className="mt-2 flex items-center gap-2">
          <span className="flex-1 text-sm text-green-600 dark:text-green-400">API key active</span>
          <button className="btn-secondary" disabled={refreshing} onClick={() => void refresh()}>{refreshing ? "Refreshing..." : "Refresh"}</button>
          <button className="btn-secondary" onClick={() => void logoutToken().catch((e) => notify.error(errorText(e)))}>Logout</button>
        </div>
      ) : (
        <p className="mt-2 text-sm text-[var(--muted)]">Sign in to get your API key</p>
      )}
      <p className="mt-1.5 text-xs text-[var(--muted)]">Orvelle provides managed access to Gemini models. Sign in to automatically receive your API key.</p>
      {token && <ModelChoice label="Model Selection" models={providerCatalog.orvelle.models} value={model} field="selectedOrvelleModel" />}
    </section>
  );
}
