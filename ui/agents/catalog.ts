// The AI providers and their models, in display order.

export type ProviderId = "gemini" | "openai" | "groq" | "orvelle";

export const ProviderId = {
  Gemini: "gemini",
  OpenAI: "openai",
  Groq: "groq",
  Orvelle: "orvelle",
} as const satisfies Record<string, ProviderId>;

export interface ModelInfo {
  key: string;
  name: string;
  shortName: string;
  description: string;
}

export interface ProviderInfo {
  id: ProviderId;
  name: string;
  /** Name of the provider's logo among the UI's icons; the application's own mark for "orvelle". */
  icon: string;
  models: ModelInfo[];
}

const geminiModels: ModelInfo[] = [
  { key: "gemini-2.5-flash", name: "Gemini 2.5 Flash", shortName: "2.5 Flash", description: "Fast and efficient for most tasks" },
  { key: "gemini-2.5-flash-lite", name: "Gemini 2.5 Flash Lite", shortName: "2.5 Flash Lite", description: "Lightweight and cost-effective" },
];

export const providerCatalog: Record<ProviderId, ProviderInfo> = {
  gemini: { id: "gemini", name: "Google Gemini", icon: "gemini", models: geminiModels },
  openai: {
    id: "openai",
    name: "OpenAI",
    icon: "openai",
    models: [
      { key: "gpt-5-mini", name: "GPT-5 Mini", shortName: "5 Mini", description: "Balanced performance and speed" },
      { key: "gpt-5-nano", name: "GPT-5 Nano", shortName: "5 Nano", description: "Ultra-fast for simple tasks" },
    ],
  },
  groq: {
    id: "groq",
    name: "Groq",
    icon: "groq",
    models: [
      { key: "moonshotai/kimi-k2-instruct-0905", name: "Kimi K2 Instruct", shortName: "Kimi K2", description: "High-quality instruction-following model" },
      { key: "openai/gpt-oss-120b", name: "GPT OSS 120B", shortName: "GPT 120B", description: "Large parameter open-source model" },
      { key: "openai/gpt-oss-20b", name: "GPT OSS 20B", shortName: "GPT 20B", description: "Fast and efficient open-source model" },
    ],
  },
  orvelle: { id: "orvelle", name: "Orvelle", icon: "orvelle", models: geminiModels },
};

/** The provider's record, or undefined for an empty or unknown id. */
export function getProviderInfo(id: string | null | undefined): ProviderInfo | undefined {
  if (!id || !Object.hasOwn(providerCatalog, id)) return undefined;
  return providerCatalog[id as ProviderId];
}
