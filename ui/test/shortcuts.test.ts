// Which key press means what on which page.
import { describe, expect, it } from "vitest";
import { placeOf, shortcutFor, type KeyPress, type Place } from "../app/shortcuts";

const meta = (key: string, over: Partial<KeyPress> = {}): KeyPress => ({ key, metaKey: true, ctrlKey: false, inTextField: false, ...over });
const ctrl = (key: string, over: Partial<KeyPress> = {}): KeyPress => ({ key, metaKey: false, ctrlKey: true, inTextField: false, ...over });

describe("shortcuts", () => {
  const cases: [string, KeyPress, Place, string | null][] = [
    ["Meta+2 goes to chats from a table page", meta("2"), "table", "goChats"],
    ["Ctrl+2 does nothing", ctrl("2"), "table", null],
    ["Meta+1 everywhere", meta("1"), "help", "goTables"],
    ["Meta+0", meta("0"), "chat", "goHelp"],
    ["Meta+comma", meta(","), "tables", "goAccount"],
    ["Meta+N on the chat page", meta("n"), "chat", "newChat"],
    ["Meta+N elsewhere", meta("n"), "tables", null],
    ["Ctrl+N is not Meta+N", ctrl("n"), "chat", null],
    ["Meta+O on the tables pages", meta("O"), "table", "importFiles"],
    ["Meta+O on the chat page", meta("o"), "chat", null],
    ["Ctrl+B folds on the chat page", ctrl("b"), "chat", "toggleSidebar"],
    ["Meta+B folds on the tables home", meta("b"), "tables", "toggleSidebar"],
    ["Ctrl+B is swallowed on help", ctrl("b"), "help", "swallow"],
    ["Ctrl+B is swallowed on settings", ctrl("b"), "account", "swallow"],
    ["the sidebar toggle works in a text field", ctrl("b", { inTextField: true }), "chat", "toggleSidebar"],
    ["navigation is ignored in a text field", meta("2", { inTextField: true }), "table", null],
    ["Ctrl+[ is the previous page", ctrl("["), "table", "prevPage"],
    ["Meta+] is the next page", meta("]"), "table", "nextPage"],
    ["Ctrl+D splits", ctrl("d"), "table", "split"],
    ["Ctrl+K opens the SQL builder", ctrl("k"), "table", "sqlBuilder"],
    ["Ctrl+S exports", ctrl("s"), "table", "exportCsv"],
    ["Ctrl+R refreshes", ctrl("r"), "table", "refresh"],
    ["Ctrl+I shows details", ctrl("i"), "table", "details"],
    ["table keys only on the table page", ctrl("s"), "tables", null],
    ["table keys are ignored in a text field", ctrl("s", { inTextField: true }), "table", null],
    ["Ctrl+Enter in the SQL builder, even in its text box", ctrl("Enter", { inSqlBuilder: true, inTextField: true }), "table", "sqlSubmit"],
    ["Enter without the builder", ctrl("Enter"), "table", null],
    ["plain keys", { key: "2", metaKey: false, ctrlKey: false, inTextField: false }, "table", null],
    ["Alt changes the key", meta("2", { altKey: true }), "table", null],
  ];
  it.each(cases)("%s", (_, press, place, action) => {
    expect(shortcutFor(press, place)).toBe(action);
  });

  it("knows the page of every route", () => {
    expect(["/chats", "/tables", "/tables/x", "/help", "/account", "/login", "/zzz"].map(placeOf)).toEqual([
      "chat", "tables", "table", "help", "account", "login", "other",
    ]);
  });
});
