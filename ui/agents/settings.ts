// The settings the agents read, through a small interface that the settings page's persisted store
// backs. Until it is attached, an in-memory store with the defaults answers.
import type { ProviderId } from "./catalog";

export interface AgentSettings {
  textGenerationProvider: ProviderId | null;
  geminiApiKey: string | null;
  openaiApiKey: string | null;
  groqApiKey: string | null;
  orvelleApiKey: string | null;
  selectedGeminiModel: string;
  selectedOpenAIModel: string;
  selectedGroqTextModel: string;
  selectedOrvelleModel: string;
}

export const defaultAgentSettings: AgentSettings = {
  textGenerationProvider: null,
  geminiApiKey: null,
  openaiApiKey: null,
  groqApiKey: null,
  orvelleApiKey: null,
  selectedGeminiModel: "gemini-2.5-flash",
  selectedOpenAIModel: "gpt-5-mini",
  selectedGroqTextModel: "moonshotai/kimi-k2-instruct-0905",
  selectedOrvelleModel: "gemini-2.5-flash",
};

export interface SettingsSource {
  /** The settings at this moment. */
  read(): AgentSettings;
  /** Refreshes the service token (sign-in's refresh operation); the new token is then in read(). */
  refreshOrvelleApiKey(): Promise<void>;
  /** Writes a change (the chat's provider selector); readers see it at once. */
  write?(change: Partial<AgentSettings>): void;
  /** Calls back after every change; returns the function that stops it. */
  subscribe?(listener: () => void): () => void;
}

let memory: AgentSettings = { ...defaultAgentSettings };
const listeners = new Set<() => void>();

const inMemory: SettingsSource = {
  read: () => memory,
  refreshOrvelleApiKey: () => Promise.reject(new Error("No token to refresh. Please log in again.")),
  write: (change) => updateMemorySettings(change),
  subscribe(listener) {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  },
};

let source: SettingsSource = inMemory;

// Subscribers follow whichever source is attached: one that subscribed before the settings were loaded
// (a chat page opened at start) hears the loaded settings and every change after.
const subscribers = new Set<() => void>();
let stopFollowing: (() => void) | null = null;
const notifySubscribers = () => {
  for (const listener of [...subscribers]) listener();
};
function follow(): void {
  stopFollowing?.();
  stopFollowing = subscribers.size > 0 ? (source.subscribe?.(notifySubscribers) ?? null) : null;
}
function switchTo(next: SettingsSource): void {
  source = next;
  follow();
  notifySubscribers();
}

export function attachSettingsSource(next: SettingsSource): void {
  switchTo(next);
}

export function settingsSource(): SettingsSource {
  return source;
}

/** For the in-memory store (tests, and before the settings page attaches its own). */
export function updateMemorySettings(change: Partial<AgentSettings>): void {
  memory = { ...memory, ...change };
  for (const listener of [...listeners]) listener();
}

export function resetMemorySettings(): void {
  memory = { ...defaultAgentSettings };
  switchTo(inMemory);
}

/** Writes a settings change through the attached source. */
export function writeSettings(change: Partial<AgentSettings>): void {
  source.write?.(change);
}

/** Calls back after every settings change, and when another source is attached. */
export function subscribeSettings(listener: () => void): () => void {
  subscribers.add(listener);
  if (subscribers.size === 1) follow();
  return () => {
    subscribers.delete(listener);
    if (subscribers.size === 0) follow();
  };
}
