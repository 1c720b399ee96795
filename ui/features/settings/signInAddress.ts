// Where sign-in happens: the maker's site, "/auth/connect", with the app's callback and the way in.
import { SERVICE_BASE } from "../../app/buildSettings";

export type SignInWay = { provider: "google" } | { mode: "signup" | "login" };

let siteBase = SERVICE_BASE;

/** Points sign-in at another site (end-to-end runs use a local one). */
export function setSignInSite(base: string): void {
  siteBase = base.replace(/\/+$/, "");
}

/** The redirect is written as is, not percent-encoded, as the service expects it. */
export function signInAddress(way: SignInWay): string {
  const [key, value] = "provider" in way ? ["provider", way.provider] : ["mode", way.mode];
  return `${siteBase}/auth/connect?redirect_uri=orvelle://auth/callback&${key}=${value}`;
}
