// @vitest-environment jsdom
// Files dropped on the window and files handed over by the system, through the host's events, into a
// real SQLite store.
import Database from "better-sqlite3";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { handleDrop, listenForDrops, listenForHandedOverFiles, useDropStore } from "../features/tables/fileArrivals";
import { useDBStore } from "../store/useDBStore";
import { useDataStore } from "../store/useDataStore";
import { captureToasts } from "./support/toasts";
import { installNodeHost, type NodeHost } from "./support/nodeHost";

let dir: string;
let host: NodeHost;
let toasts: string[];
const settle = (ms = 700) => new Promise((r) => setTimeout(r, ms));

beforeEach(async () => {
  dir = mkdtempSync(join(tmpdir(), "orvelle-arrivals-"));
  host = installNodeHost(dir);
  (window as unknown as Record<string, unknown>).__ORVELLE__ = (globalThis as unknown as Record<string, unknown>).__ORVELLE__;
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  toasts = captureToasts();
  host.handlers.set("check_file_encoding", () => ({ encoding: "UTF-8", is_utf8: true }));
  host.handlers.set("get_file_metadata", () => ({ filesize: 10, column_names: ["a"], num_rows: 1, modified_at: 1 }));
  host.handlers.set("clear_opened_files", () => null);
  window.history.pushState({}, "", "/chats");
  useDataStore.setState({ chats: [], unifiedTables: [], error: null });
  await useDataStore.getState().initDb();
});

afterEach(async () => {
  await useDBStore.getState().close();
  vi.restoreAllMocks();
  rmSync(dir, { recursive: true, force: true });
});

const tableNames = () => {
  const db = new Database(join(dir, "orvelle_local.db"), { readonly: true });
  const names = (db.prepare("SELECT name FROM logical_tables ORDER BY rowid").all() as { name: string }[]).map((r) => r.name);
  db.close();
  return names;
};

describe("drops", () => {
  it.each([
    ["two unsupported files are named by count, the data file imports", ["/d/a.xlsx", "/d/b.txt", "/d/c.csv"], ["error: 2 unsupported files ignored", "success: Imported: c.csv"], ["c.csv"], "/tables/"],
    ["one unsupported file is named", ["/d/a.xlsx"], ["error: Unsupported file type: a.xlsx"], [], "/chats"],
    ["an empty drop does nothing", [], [], [], "/chats"],
  ])("%s", async (_, paths, notes, tables, path) => {
    await handleDrop(paths);
    await vi.waitFor(() => expect(toasts).toEqual(notes));
    expect(tableNames()).toEqual(tables);
    expect(location.pathname.startsWith(path)).toBe(true);
    await settle();
  });

  it("reads a dropped file's facts during the wait before its import, once; a file needing a UTF-8 copy reads them as usual", async () => {
    const started: Record<string, number> = {};
    const t0 = Date.now();
    host.handlers.set("get_file_metadata", (args) => {
      started[String(args.filePath)] ??= Date.now() - t0;
      return { filesize: 10, column_names: ["a"], num_rows: 1, modified_at: 1 };
    });
    await handleDrop(["/d/fast.csv"]);
    expect(started["/d/fast.csv"]).toBeLessThan(100); // before the drop's 100 ms wait ended
    expect(host.calls.filter((c) => c.cmd === "get_file_metadata").length).toBe(1);
    expect(tableNames()).toEqual(["fast.csv"]);
    await settle();

    host.calls.length = 0;
    host.handlers.set("check_file_encoding", () => ({ encoding: "windows-1252", is_utf8: false }));
    host.handlers.set("path:app_data_dir", () => dir);
    host.handlers.set("fs:mkdir", () => null);
    host.handlers.set("convert_file_to_utf8", () => ({ converted_path: "/converted/latin.csv" }));
    await handleDrop(["/d/latin.csv"]);
    const metadataOf = host.calls.filter((c) => c.cmd === "get_file_metadata").map((c) => c.args.filePath);
    expect(metadataOf).toEqual(["/converted/latin.csv"]);
    expect(tableNames()).toEqual(["fast.csv", "latin.csv"]);
    await settle();
  });

  it("ignores a second drop while one is handled, and shows the overlay only off the sign-in page", async () => {
    const off = await listenForDrops();
    host.emit("drag-enter", { paths: ["/d/a.csv"], position: { x: 1, y: 1 } });
    expect(useDropStore.getState().dragging).toBe(true);
    host.emit("drag-drop", { paths: ["/d/a.csv"], position: { x: 1, y: 1 } });
    host.emit("drag-drop", { paths: ["/d/b.csv"], position: { x: 1, y: 1 } });
    expect(useDropStore.getState().dragging).toBe(false);
    await settle();
    expect(tableNames()).toEqual(["a.csv"]);
    window.history.pushState({}, "", "/login");
    host.emit("drag-enter", { paths: ["/d/c.csv"], position: { x: 1, y: 1 } });
    expect(useDropStore.getState().dragging).toBe(false);
    host.emit("drag-drop", { paths: ["/d/c.csv"], position: { x: 1, y: 1 } });
    await settle();
    expect(tableNames()).toEqual(["a.csv"]);
    off();
  });
});

describe("files handed over by the system", () => {
  it("imports the start-up files once though the event announces them too, then clears the list", async () => {
    host.handlers.set("get_opened_files", () => ["/d/start.csv"]);
    const off = await listenForHandedOverFiles();
    host.emit("file-opened", ["/d/start.csv"]);
    await settle(300);
    expect(tableNames()).toEqual(["start.csv"]);
    expect(host.calls.filter((c) => c.cmd === "clear_opened_files")).toHaveLength(1);
    expect(location.pathname.startsWith("/tables/")).toBe(true);
    // A later launch hands over another file.
    await settle(2100);
    host.emit("file-opened", ["/d/later.parquet"]);
    await settle(400);
    expect(tableNames()).toEqual(["start.csv", "later.parquet"]);
    off();
  });

  it("logs a failure to read the start-up files and still listens", async () => {
    host.handlers.set("get_opened_files", () => {
      throw "no state";
    });
    const off = await listenForHandedOverFiles();
    expect(console.error).toHaveBeenCalledWith("Error checking initial opened files:", "no state");
    host.emit("file-opened", ["/d/x.json"]);
    await settle(400);
    expect(tableNames()).toEqual(["x.json"]);
    off();
  });
});

describe("imports at the same time", () => {
  it("run one after the other: a file becomes one table, and the overlay stays until the last ends", async () => {
    const { handleImportFile, useImportStore } = await import("../features/tables/importFiles");
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    const facts = host.handlers.get("get_file_metadata")!;
    host.handlers.set("get_file_metadata", async (args) => (await held, facts(args)));
    const opened: string[] = [];
    const deps = { confirm: async () => true, navigate: (to: string) => void opened.push(to) };
    const first = handleImportFile(["/d/same.csv"], deps);
    const second = handleImportFile(["/d/same.csv", "/d/other.csv"], deps);
    await settle(50);
    expect(useImportStore.getState().importing).toBe(true);
    release();
    await first;
    expect(useImportStore.getState().importing).toBe(true);
    await second;
    expect(useImportStore.getState().importing).toBe(false);
    expect(tableNames()).toEqual(["same.csv", "other.csv"]);
    await vi.waitFor(() => expect(toasts).toEqual(["success: Imported: same.csv", "info: Already open: same.csv", "success: Imported: other.csv"]));
    expect(opened).toHaveLength(2);
    expect(opened[0]).toBe(opened[1]);
  });
});

describe("a file that already is a table", () => {
  it("opens that table with the file's facts as they are now", async () => {
    const { handleImportFile } = await import("../features/tables/importFiles");
    const deps = { confirm: async () => true, navigate: () => undefined };
    await handleImportFile(["/d/grows.csv"], deps);
    host.handlers.set("get_file_metadata", () => ({ filesize: 99, column_names: ["a", "b"], num_rows: 7, modified_at: 2 }));
    await handleDrop(["/d/grows.csv"]);
    expect(tableNames()).toEqual(["grows.csv"]);
    const db = new Database(join(dir, "orvelle_local.db"), { readonly: true });
    const row = db.prepare("SELECT num_rows, column_names FROM logical_tables").get() as { num_rows: number; column_names: string };
    db.close();
    expect(row).toEqual({ num_rows: 7, column_names: JSON.stringify(["a", "b"]) });
    await vi.waitFor(() => expect(toasts.at(-1)).toBe("info: Already open: grows.csv"));
    await settle();
  });
});
