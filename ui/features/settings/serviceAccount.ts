// The service account: verify, refresh and sync of the token through the host's fetch, signing in from
// a callback link, and signing out. Tokens never reach a log: links are logged with "[redacted]".
import { hostFetch } from "../../bridge/hostFetch";
import { endpointsSettled, SERVICE_API_BASE } from "../../app/buildSettings";
import { logoutOrvelle, setApiKey, setUser, useSettingsStore, type User } from "./settingsStore";

interface Answer {
  ok: boolean;
  body: Record<string, unknown>;
}

let apiBase: string | null = null;

/** Points the account calls at another service address (tests use a local one). */
export function setServiceApiBase(base: string): void {
  apiBase = base.replace(/\/+$/, "");
}

async function post(path: string, body: object): Promise<Answer> {
  await endpointsSettled();
  // The build's address is read at each call: an automation run may point it at a local fake.
  const response = await hostFetch(`${apiBase ?? SERVICE_API_BASE}${path}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  let parsed: unknown = null;
  try {
    parsed = await response.json();
  } catch {
    parsed = null;
  }
  return { ok: response.ok, body: parsed && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {} };
}

const text = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);

/** A link or text with every token value replaced, fit for a log. */
export function redactTokens(link: string): string {
  return link.replace(/([?&#]token=)[^&#\s]*/gi, "$1[redacted]");
}

export async function verifyToken(token: string): Promise<{ valid: boolean; error?: string }> {
  try {
    const answer = await post("/api/auth/verify", { token });
    if (!answer.ok) return { valid: false, error: "Token verification failed" };
    if (answer.body.valid !== true) return { valid: false, error: text(answer.body.error) ?? "Invalid authentication token" };
    return { valid: true };
  } catch {
    return { valid: false, error: "Failed to verify token" };
  }
}

/** The payload of a JSON Web Token, read without checking its signature (the service verified it). */
export function decodeTokenPayload(token: string): Record<string, unknown> {
  const part = token.split(".")[1];
  if (!part) throw new Error("not a JSON Web Token");
  const base64 = part.replace(/-/g, "+").replace(/_/g, "/").padEnd(Math.ceil(part.length / 4) * 4, "=");
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const payload: unknown = JSON.parse(new TextDecoder().decode(bytes));
  if (!payload || typeof payload !== "object") throw new Error("not a JSON Web Token");
  return payload as Record<string, unknown>;
}

/** Counts sign-ins and sign-outs, so an answer that arrives after one of them is dropped. */
let generation = 0;

/** Sets the user and stores the token as the managed provider's key. */
export async function signIn(user: Omit<User, "picture"> & { picture?: string | null }): Promise<void> {
  generation++;
  await setUser({ email: user.email, name: user.name, picture: user.picture ?? null, token: user.token });
  await setApiKey("orvelleApiKey", user.token);
}

/** The token handed back by refresh or sync replaces the stored one, unless the account changed since. */
async function replaceToken(token: string, asked: number): Promise<void> {
  if (asked !== generation) return;
  const { user } = useSettingsStore.getState();
  if (user) await setUser({ ...user, token });
  await setApiKey("orvelleApiKey", token, { chooseProvider: false });
}

let refreshing: Promise<void> | null = null;

/** Refreshes the token; overlapping calls share one request (a rotating token would fail a second). */
export function refreshOrvelleApiKey(): Promise<void> {
  refreshing ??= (async () => {
    const token = useSettingsStore.getState().orvelleApiKey;
    if (!token) throw new Error("No token to refresh. Please log in again.");
    const asked = generation;
    const answer = await post("/api/auth/refresh", { token });
    const fresh = text(answer.body.token);
    if (!answer.ok || answer.body.success !== true || !fresh) throw new Error(text(answer.body.error) ?? "Failed to refresh token");
    await replaceToken(fresh, asked);
  })().finally(() => {
    refreshing = null;
  });
  return refreshing;
}

/** Syncs the token with the service; an expired one is refreshed and synced once more. Silent. */
export async function syncOrvelleToken(): Promise<void> {
  const attempt = async (token: string, retry: boolean): Promise<void> => {
    const asked = generation;
    const answer = await post("/api/auth/sync", { token });
    if (!answer.ok && answer.body.code === "TOKEN_EXPIRED" && retry) {
      await refreshOrvelleApiKey();
      const renewed = useSettingsStore.getState().orvelleApiKey;
      if (renewed) await attempt(renewed, false);
      return;
    }
    const fresh = text(answer.body.token);
    if (!answer.ok || answer.body.success !== true || !fresh) return;
    await replaceToken(fresh, asked);
  };
  try {
    const token = useSettingsStore.getState().orvelleApiKey;
    if (token) await attempt(token, true);
  } catch {
    // Sync failures are silent: the next focus tries again.
  }
}

/** Clears the service token (the API keys card's Logout); the user record stays. */
export async function logoutToken(): Promise<void> {
  endAccountSession();
  await logoutOrvelle();
}

/** A sign-out of any kind: a refresh or sync still under way can no longer store its token. */
export function endAccountSession(): void {
  generation++;
}

/** A sign-in link: scheme "orvelle", host "auth", path "/callback" (a look-alike inside a query does not count). */
export function parseSignInLink(link: string): URL | null {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return null;
  }
  if (url.protocol !== "orvelle:") return null;
  // "orvelle://auth/callback": the host is "auth" and the path "/callback".
  const host = url.host || url.pathname.replace(/^\/\//, "").split("/")[0];
  const path = url.host ? url.pathname : "/" + url.pathname.replace(/^\/\//, "").split("/").slice(1).join("/");
  return host === "auth" && path === "/callback" ? url : null;
}

/** Signs in from a token: verified by the service, then its payload read. The error text, or null. */
export async function signInWithToken(
  token: string,
  /** Asked when the token is another account's than the one signed in; false leaves that one signed in. */
  confirmSwitch?: (email: string, current: string) => Promise<boolean>,
): Promise<string | null> {
  const verified = await verifyToken(token);
  if (!verified.valid) return verified.error ?? "Token verification failed";
  const payload = decodeTokenPayload(token);
  const email = text(payload.email);
  const name = text(payload.name);
  if (!email || !name) return "Invalid token: missing required fields";
  const current = useSettingsStore.getState().user;
  if (confirmSwitch && current && current.email !== email && !(await confirmSwitch(email, current.email))) return null;
  await signIn({ email, name, picture: text(payload.picture) ?? null, token });
  return null;
}
