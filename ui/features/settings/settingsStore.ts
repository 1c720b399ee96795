// The settings (provider keys and models, the provider choice) and the signed-in user, kept in local
// storage as three records ("api-keys-storage", "provider-storage", "user-storage") with their secrets
// sealed. Loaded once at start; every change rewrites its record and serves the next request at once.
import { create } from "zustand";
import { attachSettingsSource, defaultAgentSettings, type AgentSettings } from "../../agents/settings";
import type { ProviderId } from "../../agents/catalog";
import { SealedRecord, type Sealer, hostSealer } from "./sealedRecord";

export type KeyField = "geminiApiKey" | "groqApiKey" | "openaiApiKey" | "orvelleApiKey";
export type ModelField = "selectedGeminiModel" | "selectedOpenAIModel" | "selectedGroqTextModel" | "selectedOrvelleModel";

export interface User {
  email: string;
  name: string;
  picture: string | null;
  token: string;
}

type KeysRecord = Omit<AgentSettings, "textGenerationProvider">;
interface ProviderRecord {
  textGenerationProvider: ProviderId | null;
}
interface UserRecord {
  user: User | null;
  isAuthenticated: boolean;
}

const KEY_FIELDS: readonly KeyField[] = ["geminiApiKey", "groqApiKey", "openaiApiKey", "orvelleApiKey"];
const PROVIDER_OF: Record<KeyField, ProviderId> = { geminiApiKey: "gemini", groqApiKey: "groq", openaiApiKey: "openai", orvelleApiKey: "orvelle" };
const { textGenerationProvider: _unused, ...keyDefaults } = defaultAgentSettings;
void _unused;

export interface SettingsState extends AgentSettings {
  user: User | null;
  isAuthenticated: boolean;
  loaded: boolean;
}

export const useSettingsStore = create<SettingsState>()(() => ({
  ...defaultAgentSettings,
  user: null,
  isAuthenticated: false,
  loaded: false,
}));

let sealer: Sealer = hostSealer;
let records = makeRecords();
function makeRecords() {
  return {
    keys: new SealedRecord<KeysRecord>("api-keys-storage", KEY_FIELDS, keyDefaults, sealer),
    provider: new SealedRecord<ProviderRecord>("provider-storage", [], { textGenerationProvider: null }, sealer),
    // The user's token is sealed inside the user object (see setUser and readUser).
    user: new SealedRecord<UserRecord>("user-storage", [], { user: null, isAuthenticated: false }, sealer),
  };
}

/** The stored user with its token opened; absent when it has no opened token or is malformed. */
async function readUser(stored: unknown): Promise<User | null> {
  if (!stored || typeof stored !== "object") return null;
  const u = stored as Partial<User>;
  if (typeof u.email !== "string" || typeof u.name !== "string" || typeof u.token !== "string") return null;
  try {
    if (!u.token.startsWith("v1:")) throw new Error("not sealed");
    return { email: u.email, name: u.name, picture: typeof u.picture === "string" ? u.picture : null, token: await sealer.open(u.token) };
  } catch {
    console.warn("The stored sign-in could not be opened; signed out.");
    return null;
  }
}

let loading: Promise<void> | null = null;

/** Loads the stored settings once (later calls share it) and makes them the agents' settings. */
export function loadSettings(): Promise<void> {
  loading ??= (async () => {
    const [keys, provider, user] = await Promise.all([records.keys.load(), records.provider.load(), records.user.load()]);
    const parsedUser = await readUser(user.user);
    useSettingsStore.setState({ ...keys, ...provider, user: parsedUser, isAuthenticated: parsedUser !== null, loaded: true });
    attachSettingsSource({
      read: () => useSettingsStore.getState(),
      write: (change) => void applySettings(change).catch((error) => console.error("Failed to save settings:", error)),
      subscribe: (listener) => useSettingsStore.subscribe(listener),
      refreshOrvelleApiKey: async () => {
        const { refreshOrvelleApiKey } = await import("./serviceAccount");
        await refreshOrvelleApiKey();
      },
    });
  })();
  return loading;
}

/** Resolves once the stored settings are loaded (tasks that change settings wait for it). */
export function whenSettingsLoaded(): Promise<void> {
  return loadSettings();
}

function keysOf(s: SettingsState): KeysRecord {
  const { textGenerationProvider: _p, user: _u, isAuthenticated: _a, loaded: _l, ...keys } = s;
  void _p, void _u, void _a, void _l;
  return keys;
}

async function saveKeys(changed: (keyof KeysRecord)[]): Promise<void> {
  await records.keys.save(keysOf(useSettingsStore.getState()), changed);
}

async function saveProvider(): Promise<void> {
  await records.provider.save({ textGenerationProvider: useSettingsStore.getState().textGenerationProvider });
}

// Every change below waits for the stored settings to be loaded first: a record saved before would be
// written from the defaults (other keys lost), and the load would then put the old values back on screen.

/** Applies a change of any settings fields (the chat's provider selector, automation runs) and keeps it. */
export async function applySettings(change: Partial<AgentSettings>): Promise<void> {
  await loadSettings();
  useSettingsStore.setState(change);
  const keyFields = Object.keys(change).filter((k) => k !== "textGenerationProvider") as (keyof KeysRecord)[];
  if (keyFields.length > 0) await saveKeys(keyFields);
  if ("textGenerationProvider" in change) await saveProvider();
}

/**
 * Stores a provider key (trimmed; empty clears it). A stored key makes its provider the choice when none
 * is chosen yet (unless `chooseProvider` is false: a renewed token keeps the user's choice, "None" too);
 * clearing keeps the choice. Rejects when the key cannot be sealed (nothing is then kept).
 */
export async function setApiKey(field: KeyField, value: string | null, { chooseProvider = true } = {}): Promise<void> {
  await loadSettings();
  const key = value?.trim() || null;
  const before = useSettingsStore.getState();
  const chooses = chooseProvider && key !== null && before.textGenerationProvider === null;
  useSettingsStore.setState({ [field]: key, ...(chooses ? { textGenerationProvider: PROVIDER_OF[field] } : {}) });
  try {
    await saveKeys([field]);
    if (chooses) await saveProvider();
  } catch (error) {
    useSettingsStore.setState({ [field]: before[field], textGenerationProvider: before.textGenerationProvider });
    throw error;
  }
}

/** Rejects, keeping the model before, when the change cannot be stored. */
export async function setModel(field: ModelField, model: string): Promise<void> {
  await loadSettings();
  const before = useSettingsStore.getState()[field];
  useSettingsStore.setState({ [field]: model });
  try {
    await saveKeys([]);
  } catch (error) {
    useSettingsStore.setState({ [field]: before });
    throw error;
  }
}

/** Rejects, keeping the choice before, when the change cannot be stored. */
export async function setTextGenerationProvider(provider: ProviderId | null): Promise<void> {
  await loadSettings();
  const before = useSettingsStore.getState().textGenerationProvider;
  useSettingsStore.setState({ textGenerationProvider: provider });
  try {
    await saveProvider();
  } catch (error) {
    useSettingsStore.setState({ textGenerationProvider: before });
    throw error;
  }
}

/** Sets or clears the signed-in user (its token sealed with it). */
export async function setUser(user: User | null): Promise<void> {
  await loadSettings();
  const stored = user ? { ...user, token: await sealer.seal(user.token) } : null;
  useSettingsStore.setState({ user, isAuthenticated: user !== null });
  await records.user.save({ user: stored, isAuthenticated: user !== null });
}

/** Clears the service token; when the managed provider is the choice, the choice too. */
export async function logoutOrvelle(): Promise<void> {
  await loadSettings();
  const clearsChoice = useSettingsStore.getState().textGenerationProvider === "orvelle";
  useSettingsStore.setState({ orvelleApiKey: null, ...(clearsChoice ? { textGenerationProvider: null } : {}) });
  await saveKeys(["orvelleApiKey"]);
  if (clearsChoice) await saveProvider();
}

/** Back to a fresh start in memory: no keys, no user, no choice (the stored records are removed apart). */
export function clearSettingsInMemory(): void {
  useSettingsStore.setState({ ...defaultAgentSettings, user: null, isAuthenticated: false });
}

/** For tests: forget what was loaded, and seal with the given sealer. */
export function resetSettingsForTests(next: Sealer = hostSealer): void {
  sealer = next;
  records = makeRecords();
  loading = null;
  useSettingsStore.setState({ ...defaultAgentSettings, user: null, isAuthenticated: false, loaded: false });
}
