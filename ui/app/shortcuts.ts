// The keyboard shortcuts: which action a key press means on which page. Meta is the Command key on
// macOS and the Windows key on Windows; the Meta shortcuts do not answer to Ctrl.

export type ShortcutAction =
  | "newChat"
  | "importFiles"
  | "goTables"
  | "goChats"
  | "goHelp"
  | "goAccount"
  | "toggleSidebar"
  | "prevPage"
  | "nextPage"
  | "split"
  | "sqlBuilder"
  | "exportCsv"
  | "refresh"
  | "details"
  | "sqlSubmit"
  | "swallow"; // the key's default action is suppressed and nothing else happens

export type Place = "chat" | "tables" | "table" | "help" | "account" | "login" | "other";

export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey?: boolean;
  /** Focus is in a text field, a text box or a choice list. */
  inTextField: boolean;
  /** The SQL query builder is open. */
  inSqlBuilder?: boolean;
}

export function placeOf(pathname: string): Place {
  if (pathname === "/chats") return "chat";
  if (pathname === "/tables") return "tables";
  if (pathname.startsWith("/tables/")) return "table";
  if (pathname === "/help") return "help";
  if (pathname === "/account") return "account";
  if (pathname === "/login") return "login";
  return "other";
}

const META_ONLY: Record<string, { action: ShortcutAction; where?: Place[] }> = {
  n: { action: "newChat", where: ["chat"] },
  o: { action: "importFiles", where: ["tables", "table"] },
  "1": { action: "goTables" },
  "2": { action: "goChats" },
  "0": { action: "goHelp" },
  ",": { action: "goAccount" },
};

const TABLE_PAGE: Record<string, ShortcutAction> = {
  "[": "prevPage",
  "]": "nextPage",
  d: "split",
  k: "sqlBuilder",
  s: "exportCsv",
  r: "refresh",
  i: "details",
};

export function shortcutFor(press: KeyPress, place: Place): ShortcutAction | null {
  if (press.altKey) return null;
  const key = press.key.length === 1 ? press.key.toLowerCase() : press.key;
  const ctrlOrMeta = press.metaKey || press.ctrlKey;
  if (!ctrlOrMeta) return null;

  // These two answer even in text fields.
  if (key === "Enter" && press.inSqlBuilder) return "sqlSubmit";
  if (key === "b") {
    if (place === "chat" || place === "tables" || place === "table") return "toggleSidebar";
    if (place === "help" || place === "account") return "swallow";
    return null;
  }
  if (press.inTextField) return null;

  if (press.metaKey && !press.ctrlKey) {
    const entry = META_ONLY[key];
    if (entry && (!entry.where || entry.where.includes(place))) return entry.action;
  }
  if (place === "table" && !press.inSqlBuilder) return TABLE_PAGE[key] ?? null;
  return null;
}

export function isTextField(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const element = target as HTMLElement;
  const tag = element.tagName.toLowerCase();
  return tag === "input" || tag === "textarea" || tag === "select" || element.isContentEditable === true;
}

/** Page-level shortcuts (the table page's, the SQL builder's) reach their pages as this event. */
export const SHORTCUT_EVENT = "orvelle:shortcut";

/** Hands an action to the page that owns it, as its shortcut would. */
export function dispatchShortcut(action: ShortcutAction): void {
  window.dispatchEvent(new CustomEvent(SHORTCUT_EVENT, { detail: action }));
}
