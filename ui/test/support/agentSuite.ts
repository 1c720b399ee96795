// Shared set-up of the agent suites: the fake providers started and the build settings pointed at them
// before the code under test is loaded, a fresh host stand-in and default settings for every test.
import { afterAll, beforeAll, beforeEach, vi } from "vitest";
import { FakeProviders } from "./fakeProviders";
import { installNodeHost, type NodeHost } from "./nodeHost";
import { tempDir } from "./tempDirs";

export interface AgentSuite {
  fake: FakeProviders;
  /** The current test's stand-in for the native host. */
  host: NodeHost;
  settings: typeof import("../../agents/settings");
}

/**
 * Registers the hooks. Load the modules under test with dynamic imports in the file's own beforeAll,
 * which runs after this one. With `gemini` (the default) every test starts with Gemini chosen and keyed.
 */
export function agentSuite({ gemini = true } = {}): AgentSuite {
  const suite = { fake: new FakeProviders() } as AgentSuite;
  beforeAll(async () => {
    await suite.fake.start();
    for (const [k, v] of Object.entries(suite.fake.env())) vi.stubEnv(k, v);
    vi.resetModules();
    suite.settings = await import("../../agents/settings");
  });
  afterAll(() => {
    suite.fake.stop();
    vi.unstubAllEnvs();
  });
  beforeEach(() => {
    suite.fake.reset();
    suite.settings.resetMemorySettings();
    if (gemini) suite.settings.updateMemorySettings({ textGenerationProvider: "gemini", geminiApiKey: "k" });
    suite.host = installNodeHost(tempDir("orvelle-agents-"));
    for (const level of ["log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  });
  return suite;
}
