// Addresses fixed at build time (Vite environment), so tests can point them at loopback.
const env = import.meta.env ?? {};

/** The maker's web site and service. */
export const SERVICE_BASE: string = env.VITE_SERVICE_BASE ?? "https://orvelle.studio";
export const FEEDBACK_URL = `${SERVICE_BASE}/feedback`;
