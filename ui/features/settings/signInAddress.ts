// Where sign-in happens: the maker's site, "/auth/connect", with the app's callback and the way in.
import { SERVICE_BASE } from "../../app/buildSettings";

export type SignInWay = { provider: "google" } | { mode: "signup" | "login" };

let siteBase: string | null = null;

/** Points sign-in at another site than the build's (or an automation run's) own. */
export function setSignInSite(base: string | null): void {
  siteBase = base === null ? null : base.replace(/\/+$/, "");
}

/** The redirect is written as is, not percent-encoded, as the service expects it. */
export function signInAddress(way: SignInWay): string {
  const [key, value] = "provider" in way ? ["provider", way.provider] : ["mode", way.mode];
  return `${siteBase ?? SERVICE_BASE}/auth/connect?redirect_uri=orvelle://auth/callback&${key}=${value}`;
}
