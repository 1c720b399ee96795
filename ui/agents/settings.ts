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
}

let memory: AgentSettings = { ...defaultAgentSettings };

const inMemory: SettingsSource = {
  read: () => memory,
  refreshOrvelleApiKey: () => Promise.reject(new Error("No token to refresh. Please log in again.")),
};

let source: SettingsSource = inMemory;

export function attachSettingsSource(next: SettingsSource): void {
  source = next;
}

export function settingsSource(): SettingsSource {
  return source;
}

/** For the in-memory store (tests, and before the settings page attaches its own). */
export function updateMemorySettings(change: Partial<AgentSettings>): void {
  memory = { ...memory, ...change };
}

export function resetMemorySettings(): void {
  memory = { ...defaultAgentSettings };
  source = inMemory;
}
