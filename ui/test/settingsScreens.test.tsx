// @vitest-environment jsdom
// The settings page, the sign-in page and the account menu on the real settings store (secrets sealed by
// the host stand-in) with a local fake of the service.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import AccountPage from "../features/settings/AccountPage";
import LoginPage from "../features/settings/LoginPage";
import { AccountMenu } from "../features/settings/AccountMenu";
import { setServiceApiBase } from "../features/settings/serviceAccount";
import { signInAddress } from "../features/settings/signInAddress";
import { loadSettings, resetSettingsForTests, useSettingsStore } from "../features/settings/settingsStore";
import { installNodeHost, type NodeHost } from "./support/nodeHost";

const jwt = (payload: object) => `h.${Buffer.from(JSON.stringify(payload)).toString("base64url")}.s`;
let server: Server;
let valid = true;
let dir: string;
let host: NodeHost;
let opened: string[];

beforeAll(async () => {
  server = createServer((req, res) => {
    req.resume();
    req.on("end", () => res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(req.url === "/api/auth/verify" ? { valid } : {})));
  });
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
});
afterAll(() => server.close());

beforeEach(async () => {
  dir = mkdtempSync(join(tmpdir(), "orvelle-settings-screens-"));
  host = installNodeHost(dir);
  (window as unknown as Record<string, unknown>).__ORVELLE__ = (globalThis as unknown as Record<string, unknown>).__ORVELLE__;
  opened = [];
  host.handlers.set("opener:open_url", ({ url }) => void opened.push(String(url)));
  host.handlers.set("get_database_path", () => "/home/u/.local/share/orvelle.studio.desk/orvelle_local.db");
  host.handlers.set("app:version", () => "0.1.3");
  for (const op of ["platform", "version", "arch", "family", "locale"]) host.handlers.set(`os:${op}`, () => ({ platform: "linux", version: "12", arch: "x86_64", family: "unix", locale: "en-US" })[op]);
  localStorage.clear();
  valid = true;
  resetSettingsForTests();
  setServiceApiBase(`http://127.0.0.1:${(server.address() as AddressInfo).port}`);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  await loadSettings();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  rmSync(dir, { recursive: true, force: true });
});

const at = (path: string, element: React.ReactNode) =>
  render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path={path} element={element} />
        <Route path="/" element={<p data-testid="home" />} />
        <Route path="/account" element={<p data-testid="account" />} />
      </Routes>
    </MemoryRouter>,
  );

describe("settings page", () => {
  it("saves a key masked and sealed, chooses its provider, shows its models, and Clear keeps the choice", async () => {
    at("/account", <AccountPage />);
    const field = screen.getByPlaceholderText("Enter your Groq API key") as HTMLInputElement;
    expect(field.type).toBe("password");
    const save = () => screen.getByTestId("key-section-groq").querySelector("button")!;
    expect(save().disabled).toBe(true);
    fireEvent.change(field, { target: { value: " gsk-abc " } });
    fireEvent.click(save());
    await waitFor(() => expect(useSettingsStore.getState().groqApiKey).toBe("gsk-abc"));
    expect(save().textContent).toBe("Saving...");
    expect(useSettingsStore.getState().textGenerationProvider).toBe("groq");
    expect(localStorage.getItem("api-keys-storage")).not.toContain("gsk-abc");
    fireEvent.click(screen.getByRole("radio", { name: "GPT OSS 20B" }));
    await waitFor(() => expect(screen.getByTestId("key-section-groq").textContent).toContain("Current model: openai/gpt-oss-20b"));
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    await waitFor(() => expect(useSettingsStore.getState().groqApiKey).toBeNull());
    expect(useSettingsStore.getState().textGenerationProvider).toBe("groq");
  });

  it("offers only providers with a key; the others carry why", async () => {
    await act(() => useSettingsStore.setState({ geminiApiKey: "AIza" }));
    at("/account", <AccountPage />);
    expect(screen.getByTestId("provider-settings").textContent).toContain("Configure API keys above to enable provider selection");
    fireEvent.click(screen.getByText("Select provider"));
    const option = (name: string) => screen.getAllByRole("option").find((o) => o.textContent!.startsWith(name))!;
    expect(option("Orvelle").textContent).toContain("Not signed in");
    expect(option("OpenAI").getAttribute("aria-disabled")).toBe("true");
    expect(option("Groq").textContent).toContain("No API Key");
    fireEvent.click(option("OpenAI"));
    expect(useSettingsStore.getState().textGenerationProvider).toBeNull();
    fireEvent.click(option("Gemini"));
    await waitFor(() => expect(screen.getByTestId("provider-settings").textContent).toContain("Used for: Chat conversations and title generation"));
  });

  it("Delete Database leaves a new, empty store that keeps what comes next", async () => {
    const { openStore } = await import("../app/startupStore");
    const { useDataStore } = await import("../store/useDataStore");
    host.handlers.set("delete_database", () => {
      rmSync(join(dir, "orvelle_local.db"), { force: true });
      return null;
    });
    await openStore();
    expect(await useDataStore.getState().createChat("Before")).toBeTruthy();
    await useDataStore.getState().loadChats();
    at("/account", <AccountPage />);
    await waitFor(() => expect(screen.getByTestId("database-card").textContent).toContain("Total chats: 1"));
    fireEvent.click(screen.getByRole("button", { name: "Delete Database" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Delete Database" }));
    await waitFor(() => expect(screen.getByTestId("database-card").textContent).toContain("Total chats: 0"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await useDataStore.getState().createChat("After")).toBeTruthy();
    await useDataStore.getState().loadChats();
    expect(useDataStore.getState().chats.map((c) => c.title)).toEqual(["After"]);
    const { useDBStore } = await import("../store/useDBStore");
    await useDBStore.getState().close();
    useDataStore.setState({ chats: [], unifiedTables: [] });
  });

  it("shows the counts, the store's path and the version line", async () => {
    at("/account", <AccountPage />);
    await waitFor(() => expect(screen.getByTestId("database-card").textContent).toContain("orvelle_local.db"));
    expect(screen.getByTestId("database-card").textContent).toContain("Total chats: 0");
    await waitFor(() => expect(screen.getByTestId("account-page").textContent).toContain("v0.1.3"));
    expect(screen.getByTestId("account-page").textContent).toContain("linux 12 (x86_64) · unix · en-US");
  });
});

describe("sign-in page", () => {
  it("opens each way in the system browser with the callback written as is", async () => {
    at("/login", <LoginPage />);
    for (const label of ["Continue with Google", "Sign up", "Log in"]) fireEvent.click(screen.getByRole("button", { name: label }));
    await waitFor(() => expect(opened).toHaveLength(3));
    expect(opened).toEqual([signInAddress({ provider: "google" }), signInAddress({ mode: "signup" }), signInAddress({ mode: "login" })]);
    expect(opened[0]).toMatch(/\/auth\/connect\?redirect_uri=orvelle:\/\/auth\/callback&provider=google$/);
  });

  it.each([
    ["not a link", "hello there", true, "Failed to parse link. Please check the format and try again."],
    ["no token", "orvelle://auth/callback?mode=login", true, "Invalid link: missing token"],
    ["verify refuses", `orvelle://auth/callback?token=${jwt({ email: "a@b.c", name: "A B" })}`, false, "Invalid authentication token"],
    ["no name in the token", `orvelle://auth/callback?token=${jwt({ email: "a@b.c" })}`, true, "Invalid token: missing required fields"],
  ])("a pasted link with %s says so", async (_, link, answer, message) => {
    valid = answer;
    at("/login", <LoginPage />);
    fireEvent.click(screen.getByText("Enter code manually"));
    const submit = screen.getByRole("button", { name: "Submit" }) as HTMLButtonElement;
    expect(submit.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText("Paste your login link here"), { target: { value: link } });
    fireEvent.click(submit);
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(message));
  });

  it("a good pasted link signs in and leaves the page", async () => {
    at("/login", <LoginPage />);
    fireEvent.click(screen.getByText("Enter code manually"));
    fireEvent.change(screen.getByPlaceholderText("Paste your login link here"), { target: { value: `orvelle://auth/callback?token=${jwt({ email: "ada@example.com", name: "Ada King Lovelace" })}` } });
    fireEvent.keyDown(screen.getByPlaceholderText("Paste your login link here"), { key: "Enter" });
    await waitFor(() => expect(screen.getByTestId("home")).toBeTruthy());
    expect(useSettingsStore.getState().user?.email).toBe("ada@example.com");
  });
});

describe("account menu", () => {
  it("says Guest signed out and shows initials, name and email signed in", async () => {
    at("/tables", <AccountMenu />);
    fireEvent.click(screen.getByTestId("account-button"));
    expect(screen.getByTestId("account-menu").textContent).toContain("GuestNot signed in");
    expect(screen.getByRole("menuitem", { name: /Sign in/ })).toBeTruthy();
    await act(() => useSettingsStore.setState({ user: { email: "ada@example.com", name: "ada king lovelace", picture: null, token: "t" }, isAuthenticated: true }));
    expect(screen.getByTestId("account-button").textContent).toBe("AK");
    expect(screen.getByTestId("account-menu").textContent).toContain("ada@example.com");
    expect(screen.getByRole("menuitem", { name: /Log out/ })).toBeTruthy();
    fireEvent.click(screen.getByRole("menuitem", { name: /Account/ }));
    expect(screen.getByTestId("account")).toBeTruthy();
  });
});
