// The account's work from start: the stored settings loaded, sign-in links handled (the ones that
// started the program and the ones a second launch brings, by either route), and the token synced when
// the window gains focus. Also the full sign-out.
import { registerStartupTask } from "../../app/startup";
import { navigateTo } from "../../app/navigation";
import { command } from "../../bridge/commands";
import { listen } from "../../bridge/events";
import { getCurrentDeepLinks } from "../../bridge/shell";
import { useDBStore } from "../../store/useDBStore";
import { useDataStore } from "../../store/useDataStore";
import { usePreviewStore } from "../../state/usePreviewStore";
import { errorText } from "../../bridge/invoke";
import { askYesNo } from "../../widgets/ConfirmDialog";
import { notify } from "../../widgets/notify";
import { useChatStore } from "../chat/useChatStore";
import { useTableViewStore } from "../tables/useTableViewStore";
import { endAccountSession, parseSignInLink, redactTokens, signInWithToken, syncOrvelleToken } from "./serviceAccount";
import { clearSettingsInMemory, loadSettings, useSettingsStore, whenSettingsLoaded } from "./settingsStore";

const VISITED_KEY = "orvelle-visited-links";
export const SYNC_INTERVAL_MS = 60_000;

// Links handled in this process, page reloads included (session storage lives as long as the view).
// Kept as fingerprints: a sign-in link carries its token, which is never stored in the clear.
function fingerprint(link: string): string {
  // cyrb53: two 32-bit multiply-xorshift lanes, 53 bits in all; synchronous, so a link delivered twice at
  // once is still seen as a repeat.
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < link.length; i++) {
    const c = link.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36);
}
function visited(): Set<string> {
  try {
    return new Set(JSON.parse(sessionStorage.getItem(VISITED_KEY) ?? "[]") as string[]);
  } catch {
    return new Set();
  }
}
function markVisited(link: string): void {
  const all = visited();
  all.add(fingerprint(link));
  try {
    sessionStorage.setItem(VISITED_KEY, JSON.stringify([...all]));
  } catch {
    // A full session storage only means a repeat could be handled again; it is verified again then.
  }
}

/** Handles one link at most once per run: a sign-in callback signs in after the service verified it. */
export async function handleDeepLink(link: string): Promise<void> {
  if (visited().has(fingerprint(link))) {
    console.log("Skipping already visited deep link:", redactTokens(link));
    return;
  }
  markVisited(link);
  console.log("Processing deep link:", redactTokens(link));
  try {
    const url = parseSignInLink(link);
    if (!url) return;
    const mode = url.searchParams.get("mode");
    if (mode) console.log("Auth mode received:", mode);
    const token = url.searchParams.get("token");
    if (!token) return;
    await whenSettingsLoaded();
    // A link can come from any page the browser shows: it never switches accounts without the user.
    const error = await signInWithToken(token, (email, current) =>
      askYesNo(`A sign-in link asks to sign in as ${email}.\n\nYou are signed in as ${current}. Switch to ${email}?`),
    );
    if (error) notify.error(error === "Invalid token: missing required fields" ? "Failed to process authentication link" : error);
  } catch (error) {
    console.error("Failed to process authentication link:", errorText(error));
    notify.error("Failed to process authentication link");
  }
}

async function listenForSignInLinks(): Promise<() => void> {
  const unlisten: (() => void)[] = [];
  try {
    for (const link of (await getCurrentDeepLinks()) ?? []) void handleDeepLink(link);
  } catch (error) {
    console.error("Failed to initialize deep link handler:", errorText(error));
    notify.error("Failed to initialize deep link handler");
  }
  const each = (payload: unknown) => {
    for (const link of Array.isArray(payload) ? payload : []) if (typeof link === "string") void handleDeepLink(link);
  };
  try {
    unlisten.push(await listen<unknown>("deep-link://new-url", (e) => each(e.payload)));
  } catch (error) {
    console.error("Failed to set up deep link handler:", errorText(error));
    notify.error("Failed to set up deep link handler");
  }
  try {
    unlisten.push(await listen<unknown>("deep-link-received", (e) => each(e.payload)));
  } catch (error) {
    console.error("Failed to set up deep link event listener:", errorText(error));
    notify.error("Failed to set up deep link event listener");
  }
  return () => unlisten.forEach((u) => u());
}

let lastSync = -Infinity;

/** Syncs on focus: at most once a minute, with a token, never on the sign-in page. */
export function syncOnFocus(now = Date.now()): void {
  if (!useSettingsStore.getState().orvelleApiKey) return;
  if (location.pathname === "/login") return;
  if (now - lastSync < SYNC_INTERVAL_MS) return;
  lastSync = now;
  void syncOrvelleToken();
}

export function resetFocusSyncForTests(): void {
  lastSync = -Infinity;
}

async function listenForFocus(): Promise<() => void> {
  await whenSettingsLoaded();
  const onFocus = () => syncOnFocus();
  window.addEventListener("focus", onFocus);
  return () => window.removeEventListener("focus", onFocus);
}

/** Log out: the store deleted (intended: the account's data goes with it), memory and local storage cleared. */
export async function logOut(): Promise<void> {
  endAccountSession();
  try {
    console.log("Starting logout process...");
    console.log("Closing database connection...");
    await useDBStore.getState().close();
    console.log("Deleting database file...");
    await command("delete_database");
    console.log("Clearing application state...");
    clearSettingsInMemory();
    useDataStore.setState({ chats: [], unifiedTables: [] });
    useTableViewStore.setState({ currentTableId: null });
    useChatStore.getState().resetChat();
    usePreviewStore.setState({ previewType: "tips", selectedTableId: null });
    console.log("Clearing localStorage...");
    localStorage.clear();
    console.log("Logout completed successfully");
    navigateTo("/login");
  } catch (error) {
    console.error("Logout failed:", error);
    notify.error("Failed to logout", { description: "Failed to logout: " + errorText(error) });
  }
}

registerStartupTask("settings", loadSettings);
registerStartupTask("deep-link-sign-in", listenForSignInLinks);
registerStartupTask("token-sync", listenForFocus);
