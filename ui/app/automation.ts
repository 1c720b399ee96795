// An automation run (end-to-end tests) may point the providers and the service at local fakes and
// start with given agent settings. The host offers "automation:endpoints" only to such a run; in any
// other the call fails and nothing changes.
import { defaultAgentSettings, writeSettings, type AgentSettings } from "../agents/settings";
import { whenSettingsLoaded } from "../features/settings/settingsStore";
import { invoke } from "../bridge/invoke";
import { applyAutomationEndpoints, readingEndpoints, type AutomationEndpoints } from "./buildSettings";
import { registerStartupTask } from "./startup";

export async function applyAutomation(): Promise<boolean> {
  type Given = (AutomationEndpoints & { settings?: Partial<AgentSettings> }) | null;
  let given: Given = null;
  // A sign-in link given at start must not reach the build's service before the run's own is known.
  const reading = invoke<Given>("automation:endpoints").then((e) => {
    if (e && typeof e === "object") applyAutomationEndpoints(e);
    return e;
  });
  readingEndpoints(reading);
  try {
    given = await reading;
  } catch {
    return false;
  }
  if (!given || typeof given !== "object") return false;
  // Settings go through the app's own settings store, as the settings page writes them.
  await whenSettingsLoaded();
  if (given.settings) writeSettings(given.settings);
  // The journeys change settings mid-run (no provider, a missing key). The benchmarks attach a file
  // without its dialog, and run the agent loop on its own (no chat attached) as the chat's reference.
  (window as unknown as Record<string, unknown>).__ORVELLE_AUTOMATION__ = Object.freeze({
    settings: (change: Partial<AgentSettings>) => writeSettings(change),
    resetSettings: () => writeSettings({ ...defaultAgentSettings }),
    attach: async (path: string) => {
      const [{ useChatStore }, { attachmentOf }] = await Promise.all([import("../features/chat/useChatStore"), import("../features/chat/messages")]);
      useChatStore.getState().setAttachment(attachmentOf(path));
    },
    agentLoop: async (text: string, viewLabel: string) => {
      const [{ runAgentLoop }, { agentModes }, { buildHistory, welcomeMessage }] = await Promise.all([
        import("../agents/agentLoop"),
        import("../agents/agentModes"),
        import("../features/chat/messages"),
      ]);
      const nothing = () => undefined;
      // The history a fresh chat hands over: the welcome message and the request.
      const history = [...buildHistory([welcomeMessage()]), { role: "user" as const, content: text }];
      return runAgentLoop({ history, viewLabel, onUrl: nothing, onViewExists: nothing, onProgress: nothing, onTable: nothing, modes: agentModes });
    },
  });
  console.log("Automation endpoints applied");
  return true;
}

registerStartupTask("automation-endpoints", () => void applyAutomation());
