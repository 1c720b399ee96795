// @vitest-environment jsdom
// Opening files as tables, on a real SQLite store, with the host's table commands answered by a stand-in
// that behaves as the engine does for each named file.
import Database from "better-sqlite3";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { extensionOf, fileName, handleImportFile, jsonlName, readFileFactsAhead, sortDropped, useImportStore } from "../features/tables/importFiles";
import { pageRequest } from "../features/tables/loadPage";
import { pageCache } from "../features/tables/pageCache";
import { parseColumns } from "../features/tables/useTableViewStore";
import { useDBStore } from "../store/useDBStore";
import { useDataStore } from "../store/useDataStore";
import { captureToasts } from "./support/toasts";
import { installNodeHost, type NodeHost } from "./support/nodeHost";

let dir: string;
let host: NodeHost;
let toasts: string[];
const navigate = vi.fn();

/** Files the stand-in engine knows: their metadata, encoding, and what fails. */
const files: Record<string, { rows?: number; columns?: string[]; utf8?: boolean; metaFails?: boolean; metaError?: string; convertFails?: boolean }> = {
  "/d/a.csv": { rows: 3, columns: ["x", "y"] },
  "/d/latin.csv": { rows: 2, columns: ["nom"], utf8: false },
  "/d/broken-latin.csv": { rows: 2, columns: ["nom"], utf8: false, convertFails: true },
  "/d/a.b.csv": { rows: 1, columns: ["z"] },
  "/d/big.json": { rows: 100_001, columns: ["id"] },
  "/d/edge.JSON": { rows: 100_000, columns: ["id"] },
  "/d/failing.json": { rows: 100_001, columns: ["id"], convertFails: true },
  "/d/p.parquet": { rows: 10, columns: ["v"] },
  "/d/nometa.jsonl": { metaFails: true },
  "/d/book.xlsx": {},
  "/d/folder.csv": { metaFails: true, metaError: "Failed to read CSV header: /d/folder.csv is a folder, not a file" },
  // Read by one test each: page reads still queued by other tests never count as theirs.
  "/d/early.csv": { rows: 3, columns: ["x", "y"] },
  "/d/retried.csv": { rows: 3, columns: ["x", "y"] },
  "/d/early.json": { rows: 100_001, columns: ["id"] },
};

beforeEach(async () => {
  dir = mkdtempSync(join(tmpdir(), "orvelle-import-"));
  host = installNodeHost(dir);
  navigate.mockReset();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  toasts = captureToasts();
  const h = host.handlers;
  h.set("path:app_data_dir", () => dir);
  h.set("fs:mkdir", () => null);
  h.set("check_file_encoding", ({ filePath }) => {
    const utf8 = files[String(filePath)]?.utf8 ?? true;
    return { encoding: utf8 ? "UTF-8" : "windows-1252", is_utf8: utf8 };
  });
  h.set("convert_file_to_utf8", ({ inputPath, outputDir }) => {
    if (files[String(inputPath)]?.convertFails) throw "no decoder";
    return { original_path: inputPath, converted_path: `${outputDir}/latin_1.csv`, original_encoding: "windows-1252" };
  });
  h.set("get_file_metadata", ({ filePath }) => {
    const f = files[String(filePath)] ?? files["/d/latin.csv"]!;
    if (f.metaFails) throw f.metaError ?? "Failed to parse JSONL";
    return { filesize: 1234, column_names: f.columns ?? [], num_rows: f.rows ?? 0, modified_at: 1700000000000 };
  });
  h.set("convert_json_to_jsonl", ({ inputPath }) => {
    if (files[String(inputPath)]?.convertFails) throw "disk full";
    return null;
  });
  useDataStore.setState({ chats: [], unifiedTables: [], error: null });
  await useDataStore.getState().initDb();
});

afterEach(async () => {
  await useDBStore.getState().close();
  vi.restoreAllMocks();
  rmSync(dir, { recursive: true, force: true });
});

const stored = () => {
  const db = new Database(join(dir, "orvelle_local.db"), { readonly: true });
  const rows = db
    .prepare(`SELECT lt.name, lt.table_type AS type, lt.column_names AS columns, lt.num_rows AS rows, tf.filepath AS path, tf.modified_at AS modified
              FROM logical_tables lt LEFT JOIN table_files tf ON tf.table_id = lt.id ORDER BY lt.created_at, lt.rowid`)
    .all();
  db.close();
  return rows as { name: string; type: string; columns: string | null; rows: number | null; path: string | null; modified: number | null }[];
};

describe("names and extensions", () => {
  it.each([
    ["/home/u/data/a.b.csv", "a.b.csv", "csv"],
    ["C:\\Users\\u\\Sales.CSV", "Sales.CSV", "csv"],
    ["/tmp/noext", "noext", ""],
    ["/tmp/dir/", "unknown", ""],
  ])("%s is %s with extension %j", (path, name, ext) => {
    expect(fileName(path)).toBe(name);
    expect(extensionOf(fileName(path))).toBe(ext);
  });
});

describe("importing", () => {
  type Case = [string, string[], boolean, { type: string; path: string; rows: number | null; columns: string | null }[], string[], string | null];
  const cases: Case[] = [
    ["a UTF-8 CSV by its own path", ["/d/a.csv"], true, [{ type: "local_csv", path: "/d/a.csv", rows: 3, columns: '["x","y"]' }], ["success: Imported: a.csv"], "a.csv"],
    ["a CSV that is not UTF-8 from its converted copy", ["/d/latin.csv"], true, [{ type: "local_csv", path: "CONVERTED/latin_1.csv", rows: 2, columns: '["nom"]' }], ["success: Imported: latin.csv"], "latin.csv"],
    ["a failed conversion falls back to the original", ["/d/broken-latin.csv"], true, [{ type: "local_csv", path: "/d/broken-latin.csv", rows: 2, columns: '["nom"]' }], ["success: Imported: broken-latin.csv"], "broken-latin.csv"],
    ["a name with two dots", ["/d/a.b.csv"], true, [{ type: "local_csv", path: "/d/a.b.csv", rows: 1, columns: '["z"]' }], ["success: Imported: a.b.csv"], "a.b.csv"],
    ["100,001 JSON rows, yes: JSONL", ["/d/big.json"], true, [{ type: "local_jsonl", path: "JSONL", rows: 100001, columns: '["id"]' }], ["info: Converting to JSONL...", "success: Converted to JSONL format", "success: Imported: big.json"], "big.json"],
    ["100,001 JSON rows, no: JSON", ["/d/big.json"], false, [{ type: "local_json", path: "/d/big.json", rows: 100001, columns: '["id"]' }], ["success: Imported: big.json"], "big.json"],
    ["100,000 JSON rows: no offer", ["/d/edge.JSON"], true, [{ type: "local_json", path: "/d/edge.JSON", rows: 100000, columns: '["id"]' }], ["success: Imported: edge.JSON"], "edge.JSON"],
    ["a failed JSONL conversion keeps the JSON", ["/d/failing.json"], true, [{ type: "local_json", path: "/d/failing.json", rows: 100001, columns: '["id"]' }], ["info: Converting to JSONL...", "error: Failed to convert to JSONL", "success: Imported: failing.json"], "failing.json"],
    ["a metadata failure keeps the defaults", ["/d/nometa.jsonl"], true, [{ type: "local_jsonl", path: "/d/nometa.jsonl", rows: null, columns: null }], ["success: Imported: nometa.jsonl"], "nometa.jsonl"],
    ["Excel without metadata", ["/d/book.xlsx"], true, [{ type: "local_excel", path: "/d/book.xlsx", rows: null, columns: null }], ["success: Imported: book.xlsx"], "book.xlsx"],
    ["a folder named like a data file is refused, nothing stored", ["/d/folder.csv"], true, [], ["error: Not a file: folder.csv"], null],
    ["an unsupported first file: the others import, no page opens", ["/d/notes.txt", "/d/p.parquet"], true, [{ type: "local_parquet", path: "/d/p.parquet", rows: 10, columns: '["v"]' }], ["error: Unsupported file type: notes.txt", "success: Imported: p.parquet"], null],
  ];
  it.each(cases)("%s", async (_, paths, answer, tables, notes, opened) => {
    const confirm = vi.fn(async () => answer);
    await handleImportFile(paths, { confirm, navigate });
    const rows = stored();
    expect(rows.map(({ type, path, rows: n, columns }) => ({ type, path, rows: n, columns }))).toEqual(
      tables.map((t) => ({
        ...t,
        path: t.path === "CONVERTED/latin_1.csv" ? join(dir, "converted", "latin_1.csv") : t.path === "JSONL" ? expect.stringMatching(/converted\/big_\d+\.jsonl$/) : t.path,
      })),
    );
    await vi.waitFor(() => expect(toasts).toEqual(notes));
    expect(confirm).toHaveBeenCalledTimes(paths.some((p) => p.includes("big") || p.includes("failing")) ? 1 : 0);
    if (answer && paths[0] === "/d/big.json")
      expect(confirm.mock.calls[0]).toEqual(["This JSON file has 100,001 rows. Converting to JSONL format will significantly improve performance.\n\nWould you like to convert it to JSONL?"]);
    if (opened) expect(navigate).toHaveBeenCalledWith(expect.stringMatching(/^\/tables\/table-\d+-/));
    else expect(navigate).not.toHaveBeenCalled();
    expect(useImportStore.getState().importing).toBe(false);
    expect(useDataStore.getState().unifiedTables.length).toBe(tables.length);
  });

  it("says what the last file's import did only after the table's page is opened, so it does not hold up that page", async () => {
    const shownWhenOpened: string[][] = [];
    navigate.mockImplementationOnce(() => void shownWhenOpened.push([...toasts]));
    await handleImportFile(["/d/a.csv", "/d/notes.txt", "/d/p.parquet"], { confirm: async () => true, navigate });
    expect(shownWhenOpened).toEqual([["success: Imported: a.csv", "error: Unsupported file type: notes.txt"]]);
    await vi.waitFor(() => expect(toasts).toEqual(["success: Imported: a.csv", "error: Unsupported file type: notes.txt", "success: Imported: p.parquet"]));
  });

  it("opens the existing table for a file that already is one", async () => {
    await handleImportFile(["/d/a.csv"], { confirm: async () => true, navigate });
    const first = navigate.mock.calls[0]![0];
    await handleImportFile(["/d/a.csv"], { confirm: async () => true, navigate });
    expect(stored()).toHaveLength(1);
    expect(navigate.mock.calls[1]![0]).toBe(first);
    await vi.waitFor(() => expect(toasts).toEqual(["success: Imported: a.csv", "info: Already open: a.csv"]));
  });

  it("asks for files with the dialog when none are given, and stops when none are chosen", async () => {
    host.handlers.set("dialog:open", () => null);
    await handleImportFile(undefined, { confirm: async () => true, navigate });
    expect(stored()).toEqual([]);
    const dialog = host.calls.find((c) => c.cmd === "dialog:open")!;
    expect(dialog.args).toEqual({ multiple: true, title: "Import Data Files", filters: [{ name: "Data Files", extensions: ["csv", "xls", "xlsx", "parquet", "json", "jsonl"] }] });
    host.handlers.set("dialog:open", () => ["/d/a.csv"]);
    await handleImportFile(undefined, { confirm: async () => true, navigate });
    expect(stored().map((r) => r.name)).toEqual(["a.csv"]);
    await vi.waitFor(() => expect(toasts).toEqual(["success: Imported: a.csv"]));
  });

  it("a store failure ends the import, writes no half table, and clears the overlay", async () => {
    await useDBStore.getState().close();
    const states: boolean[] = [];
    const off = useImportStore.subscribe((s) => void states.push(s.importing));
    await handleImportFile(["/d/a.csv"], { confirm: async () => true, navigate });
    off();
    expect(states).toEqual([true, false]);
    expect(toasts).toEqual(["error: Failed to import file"]);
    expect(navigate).not.toHaveBeenCalled();
  });

  it("writes a table and its file record together, or neither", async () => {
    // A path that breaks the file record's insert: the logical table must not stay behind.
    const { statements } = await import("../store/useDBStore");
    const spy = vi.spyOn(statements, "createTableFile").mockReturnValue({ query: "INSERT INTO no_such_table VALUES (1)", values: [] });
    await handleImportFile(["/d/a.csv"], { confirm: async () => true, navigate });
    spy.mockRestore();
    expect(stored()).toEqual([]);
    expect(toasts).toEqual(["error: Failed to import file"]);
  });
});

describe("the first page read ahead", () => {
  it("is read while the page opens, under the key the table page asks for", async () => {
    const reads: unknown[] = [];
    host.handlers.set("get_table_data", (args) => {
      reads.push(args);
      return { columns: ["x", "y"], data: { x: [1, 2, 3], y: [4, 5, 6] }, total_rows: 3, page: 0, page_size: 100 };
    });
    await handleImportFile(["/d/a.csv"], { confirm: async () => true, navigate });
    await vi.waitFor(() => expect(reads).toContainEqual({ filepath: "/d/a.csv", page: 0, pageSize: 100, totalRows: 3, columnNames: ["x", "y"] }));
    const row = useDataStore.getState().unifiedTables.find((t) => t.filepath === "/d/a.csv")!;
    await vi.waitFor(() => expect(pageCache.get(pageRequest(row, 0, parseColumns(row.column_names)))).toBeDefined());
  });

  it("read with the facts of a drop, is in the cache when the page opens, and read once", async () => {
    const reads: unknown[] = [];
    host.handlers.set("get_table_data", (args) => {
      if (args.filepath === "/d/early.csv") reads.push(args);
      return { columns: ["x", "y"], data: { x: [1, 2, 3], y: [4, 5, 6] }, total_rows: 3, page: 0, page_size: 100 };
    });
    let cachedAtNavigation = false;
    navigate.mockImplementation(() => {
      const row = useDataStore.getState().unifiedTables.find((t) => t.filepath === "/d/early.csv");
      cachedAtNavigation = !!row && pageCache.has(pageRequest(row, 0, parseColumns(row.column_names)));
    });
    readFileFactsAhead("/d/early.csv");
    await handleImportFile(["/d/early.csv"], { confirm: async () => true, navigate });
    expect(cachedAtNavigation).toBe(true);
    expect(reads).toEqual([{ filepath: "/d/early.csv", page: 0, pageSize: 100, totalRows: 3, columnNames: ["x", "y"] }]);
  });

  it("that failed is read again for the page; none is read for a file that already is a table, nor for a JSON file (it may become JSONL)", async () => {
    const calls: Record<string, number> = {};
    host.handlers.set("get_table_data", ({ filepath }) => {
      const n = (calls[String(filepath)] = (calls[String(filepath)] ?? 0) + 1);
      if (filepath === "/d/retried.csv" && n === 1) throw "the engine was busy";
      return { columns: ["x", "y"], data: { x: [1], y: [2] }, total_rows: 3, page: 0, page_size: 100 };
    });
    readFileFactsAhead("/d/retried.csv");
    await handleImportFile(["/d/retried.csv"], { confirm: async () => true, navigate });
    const row = useDataStore.getState().unifiedTables.find((t) => t.filepath === "/d/retried.csv")!;
    await vi.waitFor(() => expect(pageCache.has(pageRequest(row, 0, parseColumns(row.column_names)))).toBe(true));
    expect(calls["/d/retried.csv"]).toBe(2);

    // A file that already is a table: its facts are read ahead (they bring the table up to date), its
    // page only under the table's own key, when the table page asks.
    calls["/d/retried.csv"] = 0;
    readFileFactsAhead("/d/retried.csv");
    await handleImportFile(["/d/retried.csv"], { confirm: async () => true, navigate });
    expect(calls["/d/retried.csv"]).toBe(0);

    readFileFactsAhead("/d/early.json");
    await handleImportFile(["/d/early.json"], { confirm: async () => false, navigate });
    expect(calls["/d/early.json"] ?? 0).toBeLessThanOrEqual(1); // only the table page's own read, never one ahead of the question
  });
});

describe("deleting a table", () => {
  it("removes the app's own converted copy, never the user's file", async () => {
    const { deleteTable } = await import("../features/tables/deleteTable");
    const removed: string[] = [];
    host.handlers.set("fs:remove", ({ path }) => void removed.push(String(path)));
    const data = useDataStore.getState();
    const mine = (await data.createFileTable("latin.csv", "local_csv", {}, { path: join(dir, "converted", "latin_1.csv"), size: 1, modified: null }))!;
    const theirs = (await data.createFileTable("a.csv", "local_csv", {}, { path: "/d/a.csv", size: 1, modified: null }))!;
    const sneaky = (await data.createFileTable("b.csv", "local_csv", {}, { path: join(dir, "converted", "..", "b.csv"), size: 1, modified: null }))!;
    await data.loadUnifiedTables();
    for (const id of [mine, theirs, sneaky]) await deleteTable(useDataStore.getState().unifiedTables.find((t) => t.id === id)!);
    expect(removed).toEqual([join(dir, "converted", "latin_1.csv")]);
    expect(stored()).toEqual([]);
  });

  it("keeps the converted copy, and says so, when the records cannot be deleted", async () => {
    const { deleteTable } = await import("../features/tables/deleteTable");
    const removed: string[] = [];
    host.handlers.set("fs:remove", ({ path }) => void removed.push(String(path)));
    const data = useDataStore.getState();
    const id = (await data.createFileTable("latin.csv", "local_csv", {}, { path: join(dir, "converted", "latin_1.csv"), size: 1, modified: null }))!;
    await data.loadUnifiedTables();
    const row = useDataStore.getState().unifiedTables.find((t) => t.id === id)!;
    // A failing write, then a closed store.
    const spy = vi.spyOn(useDBStore.getState().logicalTables, "delete").mockRejectedValue("disk I/O error");
    expect(await deleteTable(row)).toBe(false);
    spy.mockRestore();
    await useDBStore.getState().close();
    expect(await deleteTable(row)).toBe(false);
    expect(removed).toEqual([]);
    expect(toasts).toEqual(["error: Failed to delete table", "error: Failed to delete table"]);
    expect(stored()).toHaveLength(1);
  });
});

describe("the JSONL copy's name", () => {
  const bytes = (text: string) => new TextEncoder().encode(text).length;
  it.each([
    ["big.json", "big_1700000000000.jsonl"],
    ["Big.JSON", "Big_1700000000000.jsonl"],
    ["a.json.json", "a.json_1700000000000.jsonl"],
  ])("%s becomes %s", (name, expected) => expect(jsonlName(name, 1700000000000)).toBe(expected));

  it.each([["n".repeat(250)], ["ä".repeat(125)], ["😀".repeat(62)]])("a name of %#'s length fits in 255 bytes, whole characters", (stem) => {
    const name = jsonlName(`${stem}.json`, 1700000000000);
    expect(bytes(name)).toBeLessThanOrEqual(255);
    expect(bytes(name)).toBeGreaterThan(250);
    expect(name.endsWith("_1700000000000.jsonl")).toBe(true);
    expect(stem.startsWith(name.slice(0, -"_1700000000000.jsonl".length))).toBe(true);
  });
});

describe("drops", () => {
  it("keeps csv, json, jsonl and parquet, and names the rest", () => {
    expect(sortDropped(["/d/a.CSV", "/d/b.xlsx", "/d/c.txt", "/d/d.jsonl", "/d/e.parquet", "/d/f.json"])).toEqual({
      supported: ["/d/a.CSV", "/d/d.jsonl", "/d/e.parquet", "/d/f.json"],
      unsupported: ["b.xlsx", "c.txt"],
    });
  });
});
