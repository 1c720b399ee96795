// An automation run (end-to-end tests) may point the providers and the service at local fakes and
// start with given agent settings. The host offers "automation:endpoints" only to such a run; in any
// other the call fails and nothing changes.
import { resetMemorySettings, updateMemorySettings, type AgentSettings } from "../agents/settings";
import { invoke } from "../bridge/invoke";
import { applyAutomationEndpoints, type AutomationEndpoints } from "./buildSettings";
import { registerStartupTask } from "./startup";

export async function applyAutomation(): Promise<boolean> {
  let given: (AutomationEndpoints & { settings?: Partial<AgentSettings> }) | null = null;
  try {
    given = await invoke("automation:endpoints");
  } catch {
    return false;
  }
  if (!given || typeof given !== "object") return false;
  applyAutomationEndpoints(given);
  if (given.settings) updateMemorySettings(given.settings);
  // The journeys change settings mid-run (no provider, a missing key) until the settings page can.
  (window as unknown as Record<string, unknown>).__ORVELLE_AUTOMATION__ = Object.freeze({
    settings: (change: Partial<AgentSettings>) => updateMemorySettings(change),
    resetSettings: () => resetMemorySettings(),
  });
  console.log("Automation endpoints applied");
  return true;
}

registerStartupTask("automation-endpoints", () => void applyAutomation());
