// Addresses fixed at build time (Vite environment), so tests can point them at loopback.
const env = import.meta.env ?? {};

/** The maker's web site and service. */
export let SERVICE_BASE: string = env.VITE_SERVICE_BASE ?? "https://orvelle.studio";
export let FEEDBACK_URL = `${SERVICE_BASE}/feedback`;
/** Base of the service's API: the account paths ("/api/auth/...") and the relay ("/ai/proxy"). */
export let SERVICE_API_BASE: string = env.VITE_SERVICE_API_BASE ?? SERVICE_BASE;

/** The AI providers' public API bases. */
export let GEMINI_BASE_URL: string = env.VITE_GEMINI_BASE_URL ?? "https://generativelanguage.googleapis.com/v1beta";
export let OPENAI_BASE_URL: string = env.VITE_OPENAI_BASE_URL ?? "https://api.openai.com/v1";
export let GROQ_BASE_URL: string = env.VITE_GROQ_BASE_URL ?? "https://api.groq.com/openai/v1";

export interface AutomationEndpoints {
  geminiBaseUrl?: string;
  openaiBaseUrl?: string;
  groqBaseUrl?: string;
  serviceApiBase?: string;
  /** The maker's site: sign-in ("/auth/connect") and feedback pages. */
  serviceBase?: string;
}

let endpointsRead: Promise<void> = Promise.resolve();

/** An automation run's addresses are being read: calls to the service wait for `endpointsSettled`. */
export function readingEndpoints(reading: Promise<unknown>): void {
  endpointsRead = reading.then(
    () => undefined,
    () => undefined,
  );
}

/** Resolves once any automation addresses are applied (at once in every other run). */
export function endpointsSettled(): Promise<void> {
  return endpointsRead;
}

/**
 * End-to-end runs only: the host answers these when started with "--automation" and addresses on its
 * command line, and not at all otherwise. Importers see the new values (module bindings are live).
 */
export function applyAutomationEndpoints(e: AutomationEndpoints): void {
  if (e.geminiBaseUrl) GEMINI_BASE_URL = e.geminiBaseUrl;
  if (e.openaiBaseUrl) OPENAI_BASE_URL = e.openaiBaseUrl;
  if (e.groqBaseUrl) GROQ_BASE_URL = e.groqBaseUrl;
  if (e.serviceApiBase) SERVICE_API_BASE = e.serviceApiBase;
  if (e.serviceBase) {
    SERVICE_BASE = e.serviceBase.replace(/\/+$/, "");
    FEEDBACK_URL = `${SERVICE_BASE}/feedback`;
  }
}
