// The update check and "Update Now" against the host's updater operations: which notifications each
// answer brings, and that only a finished install restarts the app.
import { beforeEach, expect, it, vi } from "vitest";
import { notify } from "../widgets/notify";
import { installNodeHost, type NodeHost } from "./support/nodeHost";
import { captureToasts } from "./support/toasts";
import { tempDir } from "./support/tempDirs";

let host: NodeHost;
let toasts: string[];
let logged: string[];
beforeEach(() => {
  vi.restoreAllMocks();
  host = installNodeHost(tempDir("orvelle-update-"));
  toasts = captureToasts();
  vi.spyOn(notify, "loading").mockImplementation((title: string) => (toasts.push(`loading: ${title}`), 7));
  vi.spyOn(notify, "dismiss").mockImplementation(() => (toasts.push("dismiss"), 0));
  logged = [];
  for (const level of ["log", "error"] as const)
    vi.spyOn(console, level).mockImplementation((...parts: unknown[]) => void logged.push(String(parts[0])));
});

it.each([
  { name: "no update", answer: () => null, toasts: [], log: "No updates available" },
  { name: "a failing check", answer: () => Promise.reject("the update manifest could not be fetched: down"), toasts: [], log: "Failed to check for updates:" },
  { name: "a newer release", answer: () => ({ version: "0.2.0", notes: "Faster" }), toasts: ["info: Update available: v0.2.0"], log: "Update available: 0.2.0" },
])("the check with $name", async ({ answer, toasts: expected, log }) => {
  host.handlers.set("updater:check", answer);
  const info = vi.mocked(notify.info);
  const { checkForUpdates } = await import("../app/startup");
  await checkForUpdates();
  expect(toasts).toEqual(expected);
  expect(logged).toContain(log);
  if (expected.length) expect(info.mock.calls[0]?.[1]).toMatchObject({ description: "A new version is available.", duration: 10000, action: { label: "Update Now" } });
});

it.each([
  {
    name: "a finished install restarts",
    install: () => {
      host.emit("updater://progress", { event: "Started", data: { contentLength: 10 } });
      host.emit("updater://progress", { event: "Progress", data: { chunkLength: 10 } });
      host.emit("updater://progress", { event: "Finished" });
      return null;
    },
    toasts: ["loading: Downloading update...", "dismiss", "success: Update downloaded!"],
    restarted: true,
  },
  {
    name: "a refused signature does not",
    install: () => Promise.reject("the update was signed with another key"),
    toasts: ["loading: Downloading update...", "dismiss", "error: Update failed"],
    restarted: false,
  },
])("Update Now: $name", async ({ install, toasts: expected, restarted }) => {
  host.handlers.set("updater:download_and_install", install);
  host.handlers.set("process:restart", () => null);
  const { installUpdate } = await import("../app/startup");
  await installUpdate();
  expect(toasts).toEqual(expected);
  expect(host.calls.some((c) => c.cmd === "process:restart")).toBe(restarted);
});
