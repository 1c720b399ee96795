// @vitest-environment jsdom
// Settings and the service account: the key operations, the sealed stored form, sign-in links, and
// refresh and sync against a local fake of the service on 127.0.0.1.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { settingsSource } from "../agents/settings";
import { handleDeepLink, logOut, resetFocusSyncForTests, syncOnFocus } from "../features/settings/accountTasks";
import { parseSignInLink, redactTokens, refreshOrvelleApiKey, setServiceApiBase, signInWithToken, syncOrvelleToken, logoutToken } from "../features/settings/serviceAccount";
import { loadSettings, logoutOrvelle, resetSettingsForTests, setApiKey, setModel, setTextGenerationProvider, useSettingsStore } from "../features/settings/settingsStore";
import { captureToasts } from "./support/toasts";
import { installNodeHost, type NodeHost } from "./support/nodeHost";

// A token whose payload names a user (the signature is not checked by the app).
const jwt = (payload: object) => `h.${Buffer.from(JSON.stringify(payload)).toString("base64url")}.s`;
const ALICE = jwt({ email: "alice@example.com", name: "Alice Liddell", picture: "https://example.com/a.png" });

let server: Server;
let calls: { path: string; body: Record<string, unknown> }[] = [];
let answers: Record<string, (body: Record<string, unknown>) => [number, object] | Promise<[number, object]>> = {};
let dir: string;
let toasts: string[];
let host: NodeHost;

beforeAll(async () => {
  server = createServer((req, res) => {
    let data = "";
    req.on("data", (c) => (data += c));
    req.on("end", async () => {
      const body = JSON.parse(data || "{}") as Record<string, unknown>;
      calls.push({ path: req.url ?? "", body });
      const answer = answers[req.url ?? ""];
      const [status, json] = answer ? await answer(body) : [404, { error: "no such path" }];
      res.writeHead(status, { "content-type": "application/json" }).end(JSON.stringify(json));
    });
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
});
afterAll(() => server.close());

beforeEach(async () => {
  dir = mkdtempSync(join(tmpdir(), "orvelle-settings-"));
  host = installNodeHost(dir);
  (window as unknown as Record<string, unknown>).__ORVELLE__ = (globalThis as unknown as Record<string, unknown>).__ORVELLE__;
  localStorage.clear();
  sessionStorage.clear();
  resetSettingsForTests();
  resetFocusSyncForTests();
  setServiceApiBase(`http://127.0.0.1:${(server.address() as AddressInfo).port}`);
  calls = [];
  answers = { "/api/auth/verify": () => [200, { valid: true }] };
  toasts = captureToasts();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  await loadSettings();
});
afterEach(() => {
  vi.restoreAllMocks();
  rmSync(dir, { recursive: true, force: true });
});

const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? "null") as { state: Record<string, unknown>; version: number } | null;
const reload = async () => {
  resetSettingsForTests();
  await loadSettings();
  return useSettingsStore.getState();
};

describe("key operations", () => {
  it.each([
    ["a first key chooses its provider", [["groqApiKey", "gsk-1"]], "groq"],
    ["a second key keeps the first choice", [["groqApiKey", "gsk-1"], ["geminiApiKey", "AIza-2"]], "groq"],
    ["a key is trimmed; blank clears it and keeps the choice", [["openaiApiKey", "  sk-3  "], ["openaiApiKey", "   "]], "openai"],
  ] as const)("%s", async (_, steps, provider) => {
    for (const [field, value] of steps) await setApiKey(field, value);
    const s = useSettingsStore.getState();
    expect(s.textGenerationProvider).toBe(provider);
    if (steps.at(-1)![1].trim() === "") expect(s[steps.at(-1)![0]]).toBeNull();
    else expect(s[steps.at(-1)![0]]).toBe(steps.at(-1)![1].trim());
    expect(settingsSource().read().textGenerationProvider).toBe(provider);
  });

  it("a model or provider change that cannot be stored is undone and rejects", async () => {
    await setApiKey("groqApiKey", "g");
    const before = useSettingsStore.getState().selectedGroqTextModel;
    const full = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    await expect(setModel("selectedGroqTextModel", "llama-3.1-8b-instant")).rejects.toThrow("QuotaExceededError");
    await expect(setTextGenerationProvider("gemini")).rejects.toThrow("QuotaExceededError");
    full.mockRestore();
    expect(useSettingsStore.getState().selectedGroqTextModel).toBe(before);
    expect(useSettingsStore.getState().textGenerationProvider).toBe("groq");
  });

  it("logoutOrvelle clears the token and, when it was the choice, the choice", async () => {
    await setApiKey("orvelleApiKey", "tok");
    expect(useSettingsStore.getState().textGenerationProvider).toBe("orvelle");
    await logoutOrvelle();
    expect([useSettingsStore.getState().orvelleApiKey, useSettingsStore.getState().textGenerationProvider]).toEqual([null, null]);
    await setApiKey("groqApiKey", "g");
    await setApiKey("orvelleApiKey", "tok");
    await logoutOrvelle();
    expect(useSettingsStore.getState().textGenerationProvider).toBe("groq");
  });
});

describe("stored form", () => {
  it("keeps every secret sealed, nothing in plain text, and reads it back after a restart", async () => {
    await setApiKey("geminiApiKey", "AIza-secret-1");
    await setTextGenerationProvider("gemini");
    expect(await signInWithToken(ALICE)).toBeNull();
    const all = JSON.stringify({ ...localStorage });
    expect(all).not.toContain("AIza-secret-1");
    expect(all).not.toContain(ALICE);
    expect(stored("api-keys-storage")).toMatchObject({ version: 0, state: { geminiApiKey: expect.stringMatching(/^v1:/), selectedGeminiModel: "gemini-2.5-flash" } });
    expect(stored("provider-storage")).toEqual({ state: { textGenerationProvider: "gemini" }, version: 0 });
    expect(stored("user-storage")?.state).toMatchObject({ isAuthenticated: true, user: { email: "alice@example.com", token: expect.stringMatching(/^v1:/) } });
    const after = await reload();
    expect([after.geminiApiKey, after.orvelleApiKey, after.user?.name, after.isAuthenticated]).toEqual(["AIza-secret-1", ALICE, "Alice Liddell", true]);
  });

  it("a change made while the stored settings still load keeps the other stored keys", async () => {
    await setApiKey("geminiApiKey", "AIza-secret-1");
    await setTextGenerationProvider("gemini");
    resetSettingsForTests(); // a new start: nothing loaded yet
    await setApiKey("groqApiKey", "gsk-2");
    const after = await reload();
    expect([after.geminiApiKey, after.groqApiKey, after.textGenerationProvider]).toEqual(["AIza-secret-1", "gsk-2", "gemini"]);
  });

  it("a sealed value that does not open loads as absent and is kept until the user saves that key", async () => {
    await setApiKey("groqApiKey", "gsk-1");
    const record = stored("api-keys-storage")!;
    const foreign = "v1:" + Buffer.from("x".repeat(40)).toString("base64");
    localStorage.setItem("api-keys-storage", JSON.stringify({ ...record, state: { ...record.state, geminiApiKey: foreign } }));
    const s = await reload();
    expect([s.geminiApiKey, s.groqApiKey]).toEqual([null, "gsk-1"]);
    await setApiKey("openaiApiKey", "sk-2");
    expect(stored("api-keys-storage")!.state.geminiApiKey).toBe(foreign);
    await setApiKey("geminiApiKey", "AIza-new");
    expect(stored("api-keys-storage")!.state.geminiApiKey).not.toBe(foreign);
    expect((await reload()).geminiApiKey).toBe("AIza-new");
  });

  it.each([
    ["not JSON", "{oops"],
    ["no state", JSON.stringify({ version: 0 })],
    ["a plain key (never trusted)", JSON.stringify({ state: { groqApiKey: "gsk-plain" }, version: 0 })],
    ["wrong types", JSON.stringify({ state: { selectedGroqTextModel: 42, geminiApiKey: 7 }, version: 0 })],
  ])("a malformed record (%s) loads the defaults", async (_, text) => {
    localStorage.setItem("api-keys-storage", text);
    const s = await reload();
    expect([s.groqApiKey, s.geminiApiKey, s.selectedGroqTextModel]).toEqual([null, null, "moonshotai/kimi-k2-instruct-0905"]);
  });
});

describe("sign-in links", () => {
  it.each([
    ["orvelle://auth/callback?token=abc", true],
    ["orvelle://auth/callback?token=abc&mode=signup", true],
    ["orvelle://other/path?next=auth/callback&token=abc", false],
    ["https://auth/callback?token=abc", false],
    ["orvelle://auth/callbackx?token=abc", false],
    ["not a link", false],
  ])("%s is a sign-in link: %s", (link, yes) => {
    expect(parseSignInLink(link) !== null).toBe(yes);
  });

  it("redacts every token in a link", () => {
    expect(redactTokens("orvelle://auth/callback?mode=login&token=eyJ.abc.def&x=1")).toBe("orvelle://auth/callback?mode=login&token=[redacted]&x=1");
  });

  it("signs in once for a link delivered twice, and logs no token", async () => {
    const log = vi.spyOn(console, "log");
    const link = `orvelle://auth/callback?token=${ALICE}`;
    await Promise.all([handleDeepLink(link), handleDeepLink(link)]);
    expect(calls.filter((c) => c.path === "/api/auth/verify")).toHaveLength(1);
    expect(useSettingsStore.getState().user?.email).toBe("alice@example.com");
    expect(JSON.stringify(log.mock.calls)).not.toContain(ALICE);
    // What marks the link as handled does not hold its token.
    expect(sessionStorage.getItem("orvelle-visited-links")).not.toContain(ALICE);
    expect(JSON.parse(sessionStorage.getItem("orvelle-visited-links")!)).toHaveLength(1);
  });

  it("a link for another account than the one signed in asks first; No keeps the one signed in", async () => {
    const { render, screen, fireEvent, cleanup, waitFor } = await import("@testing-library/react");
    const { createElement } = await import("react");
    const { ConfirmDialog } = await import("../widgets/ConfirmDialog");
    answers["/api/auth/verify"] = () => [200, { valid: true }];
    expect(await signInWithToken(ALICE)).toBeNull();
    render(createElement(ConfirmDialog));
    for (const [answer, signedIn] of [["No", "alice@example.com"], ["Yes", "bob@example.com"]]) {
      const bob = jwt({ email: "bob@example.com", name: "Bob", answer });
      const handled = handleDeepLink(`orvelle://auth/callback?token=${bob}`);
      await waitFor(() => expect(screen.getByRole("alertdialog").textContent).toContain("sign in as bob@example.com"));
      expect(screen.getByRole("alertdialog").textContent).toContain("You are signed in as alice@example.com");
      fireEvent.click(screen.getByRole("button", { name: answer! }));
      await handled;
      expect(useSettingsStore.getState().user?.email).toBe(signedIn);
    }
    // The same account's link (a renewed sign-in) asks nothing.
    await handleDeepLink(`orvelle://auth/callback?token=${jwt({ email: "bob@example.com", name: "Bob B" })}`);
    expect(useSettingsStore.getState().user?.name).toBe("Bob B");
    cleanup();
  });

  it.each([
    ["no token", "orvelle://auth/callback?mode=login", () => [200, { valid: true }] as [number, object], [], false],
    ["verify says not valid", `orvelle://auth/callback?token=${ALICE}`, () => [200, { valid: false, error: "Token revoked" }] as [number, object], ["error: Token revoked"], false],
    ["verify answers 500", `orvelle://auth/callback?token=${ALICE}`, () => [500, {}] as [number, object], ["error: Token verification failed"], false],
    ["a token without a payload", "orvelle://auth/callback?token=garbage", () => [200, { valid: true }] as [number, object], ["error: Failed to process authentication link"], false],
    ["a payload without name", `orvelle://auth/callback?token=${jwt({ email: "a@b.c" })}`, () => [200, { valid: true }] as [number, object], ["error: Failed to process authentication link"], false],
  ])("%s: no sign-in", async (_, link, verify, notes, signedIn) => {
    answers["/api/auth/verify"] = verify;
    await handleDeepLink(link);
    expect(toasts).toEqual(notes);
    expect(useSettingsStore.getState().isAuthenticated).toBe(signedIn);
  });
});

describe("settings subscribers", () => {
  it("one that subscribed before the settings were loaded hears the load and every change after", async () => {
    const agents = await import("../agents/settings");
    agents.resetMemorySettings(); // as at start: nothing loaded yet
    resetSettingsForTests();
    const seen: (string | null)[] = [];
    const stop = agents.subscribeSettings(() => seen.push(agents.settingsSource().read().textGenerationProvider));
    await loadSettings();
    await setApiKey("groqApiKey", "g-1");
    await setTextGenerationProvider("gemini");
    stop();
    await setTextGenerationProvider("groq");
    expect(seen[0]).toBeNull();
    expect(seen.slice(1).filter((p, i, all) => p !== all[i - 1])).toEqual(["groq", "gemini"]);
  });
});

describe("refresh and sync", () => {
  beforeEach(async () => {
    expect(await signInWithToken(ALICE)).toBeNull();
    calls = [];
  });

  it("overlapping refreshes share one call; the new token replaces it in both records", async () => {
    let n = 0;
    answers["/api/auth/refresh"] = async () => [200, { success: true, token: `fresh-${++n}` }];
    await Promise.all([refreshOrvelleApiKey(), refreshOrvelleApiKey()]);
    expect(calls.map((c) => c.path)).toEqual(["/api/auth/refresh"]);
    expect([useSettingsStore.getState().orvelleApiKey, useSettingsStore.getState().user?.token]).toEqual(["fresh-1", "fresh-1"]);
  });

  it("a refresh answered after the token was cleared is dropped", async () => {
    let release!: () => void;
    answers["/api/auth/refresh"] = () => new Promise((r) => (release = () => r([200, { success: true, token: "late" }])));
    const pending = refreshOrvelleApiKey();
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    await logoutToken();
    release();
    await pending;
    expect(useSettingsStore.getState().orvelleApiKey).toBeNull();
  });

  it.each([
    ["expired once: refresh, then sync again", ["TOKEN_EXPIRED"], ["/api/auth/sync", "/api/auth/refresh", "/api/auth/sync"], "synced"],
    ["expired twice: ends silently", ["TOKEN_EXPIRED", "TOKEN_EXPIRED"], ["/api/auth/sync", "/api/auth/refresh", "/api/auth/sync"], "refreshed"],
  ])("sync, %s", async (_, codes, paths, final) => {
    const queue = [...codes];
    answers["/api/auth/sync"] = () => {
      const code = queue.shift();
      return code ? [401, { success: false, code }] : [200, { success: true, token: "synced" }];
    };
    answers["/api/auth/refresh"] = () => [200, { success: true, token: "refreshed" }];
    await syncOrvelleToken();
    expect(calls.map((c) => c.path)).toEqual(paths);
    expect(useSettingsStore.getState().orvelleApiKey).toBe(final);
    expect(toasts).toEqual([]);
  });

  it("syncs on focus at most once a minute, never on the sign-in page", async () => {
    answers["/api/auth/sync"] = () => [200, { success: true, token: ALICE }];
    syncOnFocus(1_000_000);
    syncOnFocus(1_000_000 + 59_000);
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    history.pushState({}, "", "/login");
    syncOnFocus(1_000_000 + 120_000);
    history.pushState({}, "", "/tables");
    await new Promise((r) => setTimeout(r, 50));
    expect(calls).toHaveLength(1);
    syncOnFocus(1_000_000 + 121_000);
    await vi.waitFor(() => expect(calls).toHaveLength(2));
  });

  it("a refresh answered after a full log out stores nothing", async () => {
    let release!: () => void;
    answers["/api/auth/refresh"] = () => new Promise((r) => (release = () => r([200, { success: true, token: "late" }])));
    const pending = refreshOrvelleApiKey();
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    host.handlers.set("delete_database", () => null);
    await logOut();
    expect(toasts).toEqual([]);
    release();
    await pending;
    expect(useSettingsStore.getState().orvelleApiKey).toBeNull();
    expect(useSettingsStore.getState().textGenerationProvider).toBeNull();
    expect(localStorage.length).toBe(0);
  });

  it("a renewed token keeps the provider choice, None included", async () => {
    await setTextGenerationProvider(null);
    answers["/api/auth/refresh"] = () => [200, { success: true, token: "fresh" }];
    answers["/api/auth/sync"] = () => [200, { success: true, token: "synced" }];
    await refreshOrvelleApiKey();
    await syncOrvelleToken();
    expect(useSettingsStore.getState().orvelleApiKey).toBe("synced");
    expect(useSettingsStore.getState().textGenerationProvider).toBeNull();
  });

  it("refresh without a token says to log in again", async () => {
    await logoutToken();
    await expect(refreshOrvelleApiKey()).rejects.toThrow("No token to refresh. Please log in again.");
  });
});
