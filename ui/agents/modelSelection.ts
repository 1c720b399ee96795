// Which provider, credential and model an AI request uses, read from the settings at the moment of
// the request. A chosen provider without its credential resolves to nothing; there is no fall-back.
import type { ProviderId } from "./catalog";
import { settingsSource } from "./settings";

export type ModelSelection =
  | { provider: ProviderId; apiKey: string; model: string }
  | { provider: null; apiKey: null; model: null };

const NONE: ModelSelection = { provider: null, apiKey: null, model: null };

export function resolveModelSelection(): ModelSelection {
  const s = settingsSource().read();
  switch (s.textGenerationProvider) {
    case "gemini":
      return s.geminiApiKey ? { provider: "gemini", apiKey: s.geminiApiKey, model: s.selectedGeminiModel } : NONE;
    case "openai":
      return s.openaiApiKey ? { provider: "openai", apiKey: s.openaiApiKey, model: s.selectedOpenAIModel } : NONE;
    case "groq":
      return s.groqApiKey ? { provider: "groq", apiKey: s.groqApiKey, model: s.selectedGroqTextModel } : NONE;
    case "orvelle":
      return s.orvelleApiKey ? { provider: "orvelle", apiKey: s.orvelleApiKey, model: s.selectedOrvelleModel } : NONE;
    default:
      return NONE;
  }
}
