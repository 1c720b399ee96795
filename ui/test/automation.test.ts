// The automation-only way to point the providers at local fakes: absent unless the host offers it.
import { beforeEach, expect, it, vi } from "vitest";
import { installNodeHost, type NodeHost } from "./support/nodeHost";
import { tempDir } from "./support/tempDirs";

let host: NodeHost;
beforeEach(() => {
  vi.resetModules();
  host = installNodeHost(tempDir("orvelle-automation-"));
  vi.spyOn(console, "log").mockImplementation(() => undefined);
});

it("without the host's operation nothing changes", async () => {
  const { applyAutomation } = await import("../app/automation");
  const build = await import("../app/buildSettings");
  const before = build.GEMINI_BASE_URL;
  expect(await applyAutomation()).toBe(false);
  expect(build.GEMINI_BASE_URL).toBe(before);
  expect(host.calls.map((c) => c.cmd)).toContain("automation:endpoints");
});

it("an automation run's addresses and settings apply to later requests", async () => {
  host.handlers.set("automation:endpoints", () => ({
    geminiBaseUrl: "http://127.0.0.1:9/gemini/v1beta",
    groqBaseUrl: "http://127.0.0.1:9/groq/openai/v1",
    settings: { textGenerationProvider: "gemini", geminiApiKey: "k" },
  }));
  const { applyAutomation } = await import("../app/automation");
  const build = await import("../app/buildSettings");
  const settings = await import("../agents/settings");
  const groqBefore = build.OPENAI_BASE_URL;
  expect(await applyAutomation()).toBe(true);
  expect(build.GEMINI_BASE_URL).toBe("http://127.0.0.1:9/gemini/v1beta");
  expect(build.GROQ_BASE_URL).toBe("http://127.0.0.1:9/groq/openai/v1");
  expect(build.OPENAI_BASE_URL).toBe(groqBefore);
  expect(settings.settingsSource().read()).toMatchObject({ textGenerationProvider: "gemini", geminiApiKey: "k" });
});

it("an automation run's site address serves sign-in and feedback", async () => {
  host.handlers.set("automation:endpoints", () => ({ serviceBase: "http://127.0.0.1:3000/" }));
  const { applyAutomation } = await import("../app/automation");
  const build = await import("../app/buildSettings");
  const { signInAddress } = await import("../features/settings/signInAddress");
  const before = signInAddress({ provider: "google" });
  expect(before.startsWith(build.SERVICE_BASE + "/auth/connect?")).toBe(true);
  expect(await applyAutomation()).toBe(true);
  expect(signInAddress({ provider: "google" })).toBe(
    "http://127.0.0.1:3000/auth/connect?redirect_uri=orvelle://auth/callback&provider=google",
  );
  expect(build.FEEDBACK_URL).toBe("http://127.0.0.1:3000/feedback");
});
