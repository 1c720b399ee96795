// Requests of the Google adapter relayed through the application's service with the service token,
// over the host's HTTP client. An expired token is refreshed once and the request sent again.
import { hostFetch } from "../bridge/hostFetch";
import { SERVICE_API_BASE } from "../app/buildSettings";
import { settingsSource } from "./settings";

const MAX_ATTEMPTS = 2;

async function errorCode(response: Response): Promise<{ code: string; message?: string } | null> {
  if (response.ok) return null;
  try {
    const body = (await response.clone().json()) as { code?: unknown; error?: unknown; message?: unknown };
    if (!body || typeof body.code !== "string") return null;
    const message = typeof body.error === "string" ? body.error : typeof body.message === "string" ? body.message : undefined;
    return { code: body.code, message };
  } catch {
    return null;
  }
}

export function fetchViaProxy(token: string): typeof fetch {
  return async (input, init) => {
    const adapterUrl = input instanceof Request ? input.url : String(input);
    const url = `${SERVICE_API_BASE}/ai/proxy?provider=google&url=${encodeURIComponent(adapterUrl)}`;
    let current = token;
    let response!: Response;
    for (let attempt = 1; attempt <= MAX_ATTEMPTS; attempt++) {
      const headers = new Headers(init?.headers);
      headers.set("X-Orvelle-Token", current);
      response = await hostFetch(url, { method: init?.method, body: init?.body, headers, signal: init?.signal });
      const found = await errorCode(response);
      if (!found) return response;
      console.log(`Relay attempt ${attempt}/${MAX_ATTEMPTS}: error code ${found.code}`);
      if (found.code !== "TOKEN_EXPIRED") {
        console.log("Unknown error code:", found.code, found.message);
        return response;
      }
      if (attempt === MAX_ATTEMPTS) {
        console.log("Max retries exceeded");
        return response;
      }
      console.log("Token expired, attempting refresh...");
      try {
        await settingsSource().refreshOrvelleApiKey();
        const next = settingsSource().read().orvelleApiKey;
        if (!next) throw new Error("No token available after refresh");
        current = next;
      } catch (error) {
        console.log("Token refresh failed:", error);
        return response;
      }
      console.log("Token refreshed, will retry...");
    }
    return response;
  };
}
