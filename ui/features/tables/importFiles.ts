// Opening files as tables: the one routine behind every entry point (the Open button and its key, the
// home page's drop zone, drops, files handed over by the system). A CSV that is not UTF-8 is opened
// from a UTF-8 copy; a very large JSON file may become JSONL; the table and its file record are one
// write. Encoding, metadata and JSONL failures fall back; a store failure ends the import.
import { create } from "zustand";
import { whenStoreOpen } from "../../app/startupStore";
import { errorText } from "../../bridge/invoke";
import { command, type FileMetadata, type TableData } from "../../bridge/commands";
import { appDataDir, joinPath, mkdir, openDialog } from "../../bridge/shell";
import type { TableType } from "../../store/types";
import { useDataStore } from "../../store/useDataStore";
import { afterNextPaint } from "../../widgets/afterPaint";
import { formatCount } from "../../widgets/format";
import { notify } from "../../widgets/notify";
import { firstPageRequest, pageRequest, readPageAhead } from "./loadPage";
import { pageCache, readFromHost, type PageRequest } from "./pageCache";
import { refreshFileFacts } from "./refreshTable";
import { loadAndWarmTablePageCode } from "./tablePageCode";
import { parseColumns, useTableViewStore } from "./useTableViewStore";

export const IMPORT_EXTENSIONS = ["csv", "xls", "xlsx", "parquet", "json", "jsonl"] as const;
export const DROP_EXTENSIONS = ["csv", "json", "jsonl", "parquet"] as const;
export const JSONL_OFFER_ROWS = 100_000;

const TYPES: Record<string, TableType> = {
  csv: "local_csv",
  xls: "local_excel",
  xlsx: "local_excel",
  parquet: "local_parquet",
  json: "local_json",
  jsonl: "local_jsonl",
};

/** The last segment of a path, split at "/" or "\" ("unknown" when empty). */
export function fileName(path: string): string {
  return path.split(/[\\/]/).pop() || "unknown";
}

/** The text after the name's last ".", in lower case ("" without one). */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

/** While an import runs the window shows the importing overlay. */
export const useImportStore = create<{ importing: boolean }>()(() => ({ importing: false }));

export interface ImportDeps {
  /** Asks a yes/no question; true for yes. */
  confirm(message: string): Promise<boolean>;
  /** Opens a route. */
  navigate(to: string): void;
}

async function convertedFolder(): Promise<string> {
  const folder = joinPath(await appDataDir(), "converted");
  await mkdir(folder, { recursive: true }).catch(() => undefined);
  return folder;
}

async function toUtf8(path: string): Promise<string> {
  try {
    const info = await command("check_file_encoding", { filePath: path });
    if (info.is_utf8) return path;
    const result = await command("convert_file_to_utf8", { inputPath: path, outputDir: await convertedFolder() });
    return result.converted_path;
  } catch (error) {
    console.error("Encoding check/conversion failed:", error);
    return path;
  }
}

/**
 * The JSONL copy's file name: the JSON file's name without ".json", the time and ".jsonl", within the
 * file system's 255 bytes (a longer name loses the end of its stem, whole characters).
 */
export function jsonlName(name: string, now: number): string {
  const suffix = `_${now}.jsonl`;
  const chars = [...name.replace(/\.json$/i, "")];
  const encoder = new TextEncoder();
  while (chars.length > 0 && encoder.encode(chars.join("") + suffix).length > 255) chars.pop();
  return chars.join("") + suffix;
}

async function offerJsonl(path: string, name: string, rows: number, deps: ImportDeps): Promise<string | null> {
  const question =
    `This JSON file has ${formatCount(rows)} rows. Converting to JSONL format will significantly improve performance.` +
    "\n\nWould you like to convert it to JSONL?";
  if (!(await deps.confirm(question))) return null;
  notify.info("Converting to JSONL...");
  try {
    const output = joinPath(await convertedFolder(), jsonlName(name, Date.now()));
    await command("convert_json_to_jsonl", { inputPath: path, outputPath: output });
    notify.success("Converted to JSONL format");
    return output;
  } catch (error) {
    console.error("Failed to convert to JSONL:", error);
    notify.error("Failed to convert to JSONL");
    return null;
  }
}

const NOT_A_FILE = / is (a (folder|named pipe|device|socket), )?not a (regular )?file/;

interface Imported {
  id: string;
  /** The table page's first read, when the table is a file the engine pages. */
  firstPage: PageRequest | null;
  /** That page read ahead with the file's facts (null when it failed), when it was. */
  firstPageRead?: Promise<TableData | null>;
}

const pagedByEngine = (type: string) => type !== "table_data" && type !== "local_excel";

/** The listed table made from the file at `path`, if the file already is one. */
const tableOfFile = (path: string) => useDataStore.getState().unifiedTables.find((t) => t.filepath === path);

/**
 * What is read of a file ahead of its import, while a drop's wait runs: a UTF-8 file's metadata (null to
 * read it as usual), and its first page right after (not for a JSON array, which may become JSONL first).
 */
interface ReadAhead {
  facts: Promise<FileMetadata | null>;
  page?: Promise<TableData | null>;
}
const readAhead = new Map<string, ReadAhead>();
const pagedAhead = (type: TableType) => type === "local_csv" || type === "local_jsonl" || type === "local_parquet";

/**
 * Starts reading the facts the import of `path` will need (the encoding check, the metadata: for a big
 * file the row count is most of an import). Only reads: a file that needs a UTF-8 copy, or any failure,
 * leaves the import to read as usual.
 */
export function readFileFactsAhead(path: string): void {
  const type = TYPES[extensionOf(fileName(path))];
  if (!type || type === "local_excel" || readAhead.has(path)) return;
  const read = async () => {
    if (type === "local_csv" && !(await command("check_file_encoding", { filePath: path })).is_utf8) return null;
    return command("get_file_metadata", { filePath: path });
  };
  const facts = read().catch(() => null);
  // A file that already is a table opens that table, whose page is asked for under its own key.
  const known = tableOfFile(path) !== undefined;
  const page = async () => {
    const meta = await facts;
    return meta ? readFromHost(firstPageRequest("", path, meta)) : null;
  };
  readAhead.set(path, { facts, ...(pagedAhead(type) && !known ? { page: page().catch(() => null) } : {}) });
}

function takeReadAhead(path: string): ReadAhead | undefined {
  const ahead = readAhead.get(path);
  readAhead.delete(path);
  return ahead;
}

/** Imports one path; its new table, or null when it was skipped. Throws when the store fails. */
async function importOne(original: string, deps: ImportDeps): Promise<Imported | null> {
  const ahead = takeReadAhead(original);
  const name = fileName(original);
  const extension = extensionOf(name);
  let type = TYPES[extension];
  if (!type || !(IMPORT_EXTENSIONS as readonly string[]).includes(extension)) {
    notices.push(() => notify.error("Unsupported file type: " + name));
    return null;
  }
  // A file that already is a table opens that table instead of a second one.
  const existing = tableOfFile(original);
  if (existing) {
    notices.push(() => notify.info("Already open: " + name));
    let row = existing;
    // The file may have changed since it was opened: its table follows (and its old pages go) first.
    try {
      const fresh = await refreshFileFacts(existing, (await ahead?.facts) ?? undefined);
      row = fresh.table;
      if (fresh.columnsChanged) useTableViewStore.getState().forgetSelection(existing.id);
    } catch (error) {
      console.error("Could not bring the table up to date:", error);
    }
    const firstPage = row.filepath && pagedByEngine(row.table_type) ? pageRequest(row, 0, parseColumns(row.column_names)) : null;
    return { id: row.id, firstPage };
  }
  const early = (await ahead?.facts) ?? null;
  let path = early || extension !== "csv" ? original : await toUtf8(original);
  let meta: FileMetadata = early ?? { filesize: 0, column_names: [], num_rows: 0, modified_at: 0 };
  if (type !== "local_excel" && !early) {
    try {
      meta = await command("get_file_metadata", { filePath: path });
    } catch (error) {
      console.error("Could not get file metadata:", error);
      // A folder or a device named like a data file is no table at all: nothing to keep.
      const reason = NOT_A_FILE.exec(errorText(error));
      if (reason) {
        notices.push(() => notify.error(`Not a file: ${name}`, { description: `${name}${reason[0]}` }));
        return null;
      }
    }
  }
  if (type === "local_json" && meta.num_rows > JSONL_OFFER_ROWS) {
    const jsonl = await offerJsonl(path, name, meta.num_rows, deps);
    if (jsonl) {
      path = jsonl;
      type = "local_jsonl";
    }
  }
  const id = await useDataStore.getState().createFileTable(
    name,
    type,
    { columnNames: meta.column_names.length > 0 ? meta.column_names : null, numRows: meta.num_rows || null },
    { path, size: meta.filesize, modified: meta.modified_at > 0 ? meta.modified_at : null },
  );
  if (!id) throw new Error(useDataStore.getState().error ?? "Database not initialized");
  notices.push(() => notify.success("Imported: " + name));
  // The same request the table page builds from the stored row, made from what the import knows.
  const firstPage = pagedByEngine(type) ? firstPageRequest(id, path, meta) : null;
  // The page read ahead is this table's first page when it was read from the same file with these facts.
  const firstPageRead = early && path === original ? ahead?.page : undefined;
  return { id, firstPage, ...(firstPageRead ? { firstPageRead } : {}) };
}

/** Imports the given paths, or the ones the user picks when none are given. */
export async function handleImportFile(paths: string | string[] | undefined, deps: ImportDeps): Promise<void> {
  let list: string[];
  if (paths === undefined) {
    let picked: string | string[] | null = null;
    try {
      picked = await openDialog({ multiple: true, title: "Import Data Files", filters: [{ name: "Data Files", extensions: [...IMPORT_EXTENSIONS] }] });
    } catch (error) {
      console.error("File dialog error:", error);
    }
    if (picked === null || (Array.isArray(picked) && picked.length === 0)) return;
    list = Array.isArray(picked) ? picked : [picked];
  } else {
    list = Array.isArray(paths) ? paths : [paths];
  }
  useImportStore.setState({ importing: true });
  ++waiting;
  // The table page's code loads while the file is read, not after.
  void loadAndWarmTablePageCode().catch(() => undefined);
  // One import at a time: a second one (a drop, the Open key under the overlay) waits for the one
  // running, so a file is not made a table twice and each opens its own table when it ends.
  const turn = queue.then(() => importList(list, deps));
  queue = turn.catch(() => undefined);
  try {
    await turn;
  } finally {
    if (--waiting === 0) useImportStore.setState({ importing: false });
  }
}

let queue: Promise<void> = Promise.resolve();
let waiting = 0;

// What a file's import says ("Imported", "Already open", why it was skipped) shows when the next file's
// import starts; the last file's once the first table's page is painted, as a notice rendered before
// would hold up that page's read and its first frame. Notices show in the order they were said, also
// across imports that follow one another.
const notices: (() => void)[] = [];
const sayDone = () => notices.splice(0).forEach((show) => show());

async function importList(list: string[], deps: ImportDeps): Promise<void> {
  try {
    await whenStoreOpen();
    let first: Imported | null = null;
    for (const [index, path] of list.entries()) {
      sayDone();
      const imported = await importOne(path, deps);
      if (index === 0) {
        first = imported;
        if (imported?.firstPage && !imported.firstPageRead) void readPageAhead(imported.firstPage);
      }
    }
    // The page opens once the list holds the new row and its first page is at hand: its first frame
    // then shows the table, not a loading line followed by reads of the row and the page.
    const [page] = await Promise.all([first?.firstPageRead, useDataStore.getState().loadUnifiedTables()]);
    if (first?.firstPage && first.firstPageRead) {
      if (page) pageCache.set(first.firstPage, page);
      else void readPageAhead(first.firstPage);
    }
    if (first) {
      deps.navigate(`/tables/${encodeURIComponent(first.id)}`);
      afterNextPaint(sayDone);
    } else sayDone();
  } catch (error) {
    console.error("Failed to import file:", error);
    sayDone();
    notify.error("Failed to import file");
    // The files imported before the failure are tables: the list shows them.
    await useDataStore.getState().loadUnifiedTables();
  }
}

/** Splits dropped paths into those a drop may import and the names of the others. */
export function sortDropped(paths: readonly string[]): { supported: string[]; unsupported: string[] } {
  const supported: string[] = [];
  const unsupported: string[] = [];
  for (const path of paths) {
    const name = fileName(path);
    if ((DROP_EXTENSIONS as readonly string[]).includes(extensionOf(name))) supported.push(path);
    else unsupported.push(name);
  }
  return { supported, unsupported };
}
