// Key combinations per platform. "primary" is the platform's own command modifier: Command on macOS,
// Ctrl on Linux and Windows (the Windows and Super keys belong to the desktop there); the other modifier
// does not answer to it. "ctrlOrMeta" answers to either, everywhere.

export type Platform = "mac" | "other";

export interface KeyCombo {
  /** The key as KeyboardEvent.key names it, letters in lower case. */
  key: string;
  mod: "primary" | "ctrlOrMeta";
}

export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey?: boolean;
}

export function detectPlatform(nav: { platform?: string; userAgent?: string } | undefined = globalThis.navigator): Platform {
  const text = `${nav?.platform ?? ""} ${nav?.userAgent ?? ""}`;
  return /Mac|iPhone|iPad/.test(text) ? "mac" : "other";
}

export const platform: Platform = detectPlatform();

const normalise = (key: string) => (key.length === 1 ? key.toLowerCase() : key);

export function matchesCombo(combo: KeyCombo, press: KeyPress, on: Platform = platform): boolean {
  if (press.altKey) return false;
  if (normalise(press.key) !== combo.key) return false;
  if (combo.mod === "ctrlOrMeta") return press.ctrlKey || press.metaKey;
  return on === "mac" ? press.metaKey && !press.ctrlKey : press.ctrlKey && !press.metaKey;
}

const MAC_NAMES: Record<string, string> = { Enter: "↵" };

/** The combination as users of the platform write it: "⌘ K" on macOS, "Ctrl+K" elsewhere. */
export function comboLabel(combo: KeyCombo, on: Platform = platform, compact = false): string {
  const key = combo.key.length === 1 ? combo.key.toUpperCase() : combo.key;
  if (on === "mac") return `⌘${compact ? "" : " "}${MAC_NAMES[key] ?? key}`;
  return `Ctrl+${key}`;
}

export function isTextField(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const element = target as HTMLElement;
  const tag = element.tagName.toLowerCase();
  return tag === "input" || tag === "textarea" || tag === "select" || element.isContentEditable === true;
}
