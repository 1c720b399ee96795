// Signing in with a pasted callback link, for when the system browser cannot hand it back.
import { signInWithToken } from "./serviceAccount";

/** Null when signed in, else the message to show. */
export async function signInWithPastedLink(text: string): Promise<string | null> {
  let token: string | null;
  try {
    token = new URL(text.trim()).searchParams.get("token");
  } catch {
    return "Failed to parse link. Please check the format and try again.";
  }
  if (!token) return "Invalid link: missing token";
  try {
    return await signInWithToken(token);
  } catch {
    return "Failed to parse link. Please check the format and try again.";
  }
}
