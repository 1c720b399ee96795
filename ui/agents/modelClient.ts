// The model client for a resolved selection: the provider's adapter with its credential. One client per
// AI request.
import { createGoogleGenerativeAI } from "@ai-sdk/google";
import { createGroq } from "@ai-sdk/groq";
import { createOpenAI } from "@ai-sdk/openai";
import type { LanguageModel } from "ai";
import { GEMINI_BASE_URL, GROQ_BASE_URL, OPENAI_BASE_URL } from "../app/buildSettings";
import { fetchViaProxy } from "./fetchViaProxy";
import type { ModelSelection } from "./modelSelection";

/** The relay replaces Google's key by the service token; the adapter's own key header carries this. */
export const RELAY_PLACEHOLDER_KEY = "orvelle-relay";

export function createModelClient(selection: Exclude<ModelSelection, { provider: null }>): LanguageModel {
  const { provider, apiKey, model } = selection;
  switch (provider) {
    case "gemini":
      return createGoogleGenerativeAI({ apiKey, baseURL: GEMINI_BASE_URL })(model);
    case "openai":
      // The Responses API; the GPT-5 models are reasoning models there (system prompt as a developer
      // message, no temperature).
      return createOpenAI({ apiKey, baseURL: OPENAI_BASE_URL }).responses(model);
    case "groq":
      return createGroq({ apiKey, baseURL: GROQ_BASE_URL })(model);
    case "orvelle":
      return createGoogleGenerativeAI({
        apiKey: RELAY_PLACEHOLDER_KEY,
        baseURL: GEMINI_BASE_URL,
        fetch: fetchViaProxy(apiKey),
      })(model);
  }
}
