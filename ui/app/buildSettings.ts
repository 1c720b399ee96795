// Addresses fixed at build time (Vite environment), so tests can point them at loopback.
const env = import.meta.env ?? {};

/** The maker's web site and service. */
export const SERVICE_BASE: string = env.VITE_SERVICE_BASE ?? "https://orvelle.studio";
export const FEEDBACK_URL = `${SERVICE_BASE}/feedback`;
/** Base of the service's API: the account paths ("/api/auth/...") and the relay ("/ai/proxy"). */
export const SERVICE_API_BASE: string = env.VITE_SERVICE_API_BASE ?? SERVICE_BASE;

/** The AI providers' public API bases. */
export const GEMINI_BASE_URL: string = env.VITE_GEMINI_BASE_URL ?? "https://generativelanguage.googleapis.com/v1beta";
export const OPENAI_BASE_URL: string = env.VITE_OPENAI_BASE_URL ?? "https://api.openai.com/v1";
export const GROQ_BASE_URL: string = env.VITE_GROQ_BASE_URL ?? "https://api.groq.com/openai/v1";
