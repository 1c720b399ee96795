// The action list: which key press means what, where, on which platform; and how one declaration
// drives the handler, the tooltip keys and the help row.
import { afterEach, describe, expect, it, vi } from "vitest";
import { ACTIONS, ACTION_IDS, placeOf, type ActionId, type Place } from "../app/actions/actions";
import { comboLabel, detectPlatform, type KeyPress, type Platform } from "../app/actions/keys";
import { attachAction, keyLabel, resolveKey, runAction, type Situation } from "../app/actions/registry";
import { shortcutGroups } from "../features/help/HelpPage";

const press = (key: string, mods: "ctrl" | "meta" | "ctrl+meta" | "alt+ctrl" | "none"): KeyPress => ({
  key,
  ctrlKey: mods.includes("ctrl"),
  metaKey: mods.includes("meta"),
  altKey: mods.includes("alt"),
});
const at = (place: Place, over: Partial<Situation> = {}): Situation => ({ place, inTextField: false, ...over });

describe("which action a key press means", () => {
  const cases: [string, Platform, KeyPress, Situation, ActionId | "swallow" | null][] = [
    // The navigation keys: Ctrl on Linux and Windows, Command on macOS; the other modifier does not answer.
    ["Ctrl+2 goes to chats on Linux", "other", press("2", "ctrl"), at("table"), "goChats"],
    ["Alt+Ctrl+2 does not", "other", press("2", "alt+ctrl"), at("table"), null],
    ["Super+2 does not on Linux", "other", press("2", "meta"), at("table"), null],
    ["Cmd+2 goes to chats on macOS", "mac", press("2", "meta"), at("table"), "goChats"],
    ["Ctrl+2 does not on macOS", "mac", press("2", "ctrl"), at("table"), null],
    ["Ctrl+1 everywhere", "other", press("1", "ctrl"), at("help"), "goTables"],
    ["Ctrl+0 on the sign-in page", "other", press("0", "ctrl"), at("login"), "goHelp"],
    ["Ctrl+comma", "other", press(",", "ctrl"), at("tables"), "goAccount"],
    ["Ctrl+N on the chat page", "other", press("n", "ctrl"), at("chat"), "newChat"],
    ["Ctrl+N elsewhere", "other", press("n", "ctrl"), at("tables"), null],
    ["Ctrl+Shift+O (capital) on a table page", "other", press("O", "ctrl"), at("table"), "importFiles"],
    ["Ctrl+O on the chat page", "other", press("o", "ctrl"), at("chat"), null],
    // Ctrl or Meta, everywhere.
    ["Ctrl+B folds on the chat page", "other", press("b", "ctrl"), at("chat"), "toggleSidebar"],
    ["Meta+B folds on the tables home", "other", press("b", "meta"), at("tables"), "toggleSidebar"],
    ["Ctrl+B is swallowed on help", "other", press("b", "ctrl"), at("help"), "swallow"],
    ["Ctrl+B is swallowed on settings", "mac", press("b", "ctrl"), at("account"), "swallow"],
    ["Ctrl+B does nothing on sign-in", "other", press("b", "ctrl"), at("login"), null],
    ["Ctrl+[ is the previous page", "other", press("[", "ctrl"), at("table"), "prevPage"],
    ["Meta+] is the next page", "other", press("]", "meta"), at("table"), "nextPage"],
    ["Ctrl+D splits", "other", press("d", "ctrl"), at("table"), "split"],
    ["Ctrl+K opens the SQL builder", "other", press("k", "ctrl"), at("table"), "sqlBuilder"],
    ["Meta+K opens it too", "other", press("k", "meta"), at("table"), "sqlBuilder"],
    ["Ctrl+K opens it on a Mac as well", "mac", press("k", "ctrl"), at("table"), "sqlBuilder"],
    ["Ctrl+S exports", "other", press("s", "ctrl"), at("table"), "exportCsv"],
    ["Ctrl+R refreshes", "other", press("r", "ctrl"), at("table"), "refresh"],
    ["Ctrl+I shows details", "other", press("i", "ctrl"), at("table"), "details"],
    ["table keys only on the table page", "other", press("s", "ctrl"), at("tables"), null],
    // The text-field rule: only the sidebar toggle and the SQL builder's key answer there.
    ["the sidebar toggle works in a text field", "other", press("b", "ctrl"), at("chat", { inTextField: true }), "toggleSidebar"],
    ["navigation is ignored in a text field", "other", press("2", "ctrl"), at("table", { inTextField: true }), null],
    ["table keys are ignored in a text field", "other", press("s", "ctrl"), at("table", { inTextField: true }), null],
    // Dialog scope: the builder's key answers only while it is open, and page keys rest meanwhile.
    ["Ctrl+Enter in the SQL builder, even in its text box", "other", press("Enter", "ctrl"), at("table", { inTextField: true, dialog: "sqlBuilder" }), "sqlSubmit"],
    ["Ctrl+Enter without the builder", "other", press("Enter", "ctrl"), at("table"), null],
    ["table keys rest while the builder is open", "other", press("k", "ctrl"), at("table", { dialog: "sqlBuilder" }), null],
    ["navigation still works over the builder", "other", press("1", "ctrl"), at("table", { dialog: "sqlBuilder" }), "goTables"],
    ["table keys rest under any other modal dialog", "other", press("c", "ctrl"), at("table", { dialog: "other" }), null],
    ["navigation still works over it", "other", press("2", "ctrl"), at("table", { dialog: "other" }), "goChats"],
    ["plain keys", "other", press("2", "none"), at("table"), null],
  ];
  it.each(cases)("%s", (_, on, key, situation, expected) => {
    const found = resolveKey(key, situation, on);
    expect(found === null ? null : found.swallow ? "swallow" : found.id).toBe(expected);
  });

  it("knows the page of every route", () => {
    expect(["/chats", "/tables", "/tables/x", "/help", "/account", "/login", "/zzz"].map(placeOf)).toEqual([
      "chat", "tables", "table", "help", "account", "login", "other",
    ]);
  });

  it("tells macOS from the rest", () => {
    expect(detectPlatform({ platform: "MacIntel", userAgent: "" })).toBe("mac");
    expect(detectPlatform({ platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux x86_64)" })).toBe("other");
    expect(detectPlatform({ platform: "Win32", userAgent: "" })).toBe("other");
  });
});

describe("key labels", () => {
  const cases: [ActionId, string, string][] = [
    ["goTables", "Ctrl+1", "⌘ 1"],
    ["goAccount", "Ctrl+,", "⌘ ,"],
    ["toggleSidebar", "Ctrl+B", "⌘ B"],
    ["prevPage", "Ctrl+[", "⌘ ["],
    ["sqlSubmit", "Ctrl+Enter", "⌘ ↵"],
  ];
  it.each(cases)("%s reads %s on Linux and Windows, %s on macOS", (id, other, mac) => {
    expect(keyLabel(id, { on: "other" })).toBe(other);
    expect(keyLabel(id, { on: "mac" })).toBe(mac);
  });

  it("has a compact form for running text", () => {
    expect(comboLabel(ACTIONS.importFiles.keys, "mac", true)).toBe("⌘O");
    expect(comboLabel(ACTIONS.importFiles.keys, "other", true)).toBe("Ctrl+O");
  });
});

describe("one declaration", () => {
  const detach: (() => void)[] = [];
  afterEach(() => detach.splice(0).forEach((d) => d()));

  it("runs the newest attached handler, and the older one again once it is detached", () => {
    const page = vi.fn();
    const dialog = vi.fn();
    detach.push(attachAction("refresh", page));
    const off = attachAction("refresh", dialog);
    expect(runAction("refresh")).toBe(true);
    expect(dialog).toHaveBeenCalledTimes(1);
    off();
    runAction("refresh");
    expect(page).toHaveBeenCalledTimes(1);
  });

  it("answers false when nothing handles the action here", () => {
    expect(runAction("exportCsv")).toBe(false);
  });

  it("knows only declared actions: an unknown id does not compile (checked by tsc)", () => {
    const compileOnly = () => {
      // @ts-expect-error "exportPdf" is not a declared action
      runAction("exportPdf");
      // @ts-expect-error nor is a misspelt one
      keyLabel("gotables");
    };
    expect(typeof compileOnly).toBe("function");
  });

  it("gives every action with a help entry exactly one help row, in the four groups and their order", () => {
    const groups = shortcutGroups();
    expect(groups.map((g) => g.title)).toEqual(["Navigation", "General", "Table View", "SQL Dialog"]);
    expect(groups.map((g) => g.rows.map((r) => r.label))).toEqual([
      ["Tables", "Chats", "Help", "Account"],
      ["Toggle sidebar", "New chat", "Open file"],
      ["Details panel", "Prev page", "Next page", "Copy rows", "Split CSV", "SQL with AI", "Export CSV", "Refresh"],
      ["Generate / Execute"],
    ]);
    const rows = groups.flatMap((g) => g.rows);
    expect(rows.map((r) => r.id).sort()).toEqual([...ACTION_IDS].sort());
    for (const row of rows) expect(row.keys).toBe(keyLabel(row.id));
  });
});
