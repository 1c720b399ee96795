// An automation run (end-to-end tests) may point the providers and the service at local fakes and
// start with given agent settings. The host offers "automation:endpoints" only to such a run; in any
// other the call fails and nothing changes.
import { updateMemorySettings, type AgentSettings } from "../agents/settings";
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
  console.log("Automation endpoints applied");
  return true;
}

registerStartupTask("automation-endpoints", () => void applyAutomation());
