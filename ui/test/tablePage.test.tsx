// @vitest-environment jsdom
// The table page on a real store, with the host's page reads answered by a stand-in file of 250 rows.
import { Suspense } from "react";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { MemoryRouter, Route, Routes, useNavigate } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import TablePage from "../features/tables/TablePage";
import { LazyTablePage, loadTablePageCode } from "../features/tables/tablePageCode";
import { pageCache } from "../features/tables/pageCache";
import { useTableViewStore } from "../features/tables/useTableViewStore";
import { useDBStore } from "../store/useDBStore";
import { useDataStore } from "../store/useDataStore";
import { notify } from "../widgets/notify";
import { installNodeHost, type NodeHost } from "./support/nodeHost";

let dir: string;
let host: NodeHost;
let tableId: string;
let hold: Promise<void> | null = null;
let fileRows = 250;
const COLUMNS = ["id", "name", "city"];

beforeEach(async () => {
  dir = mkdtempSync(join(tmpdir(), "orvelle-table-page-"));
  host = installNodeHost(dir);
  (window as unknown as Record<string, unknown>).__ORVELLE__ = (globalThis as unknown as Record<string, unknown>).__ORVELLE__;
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  host.handlers.set("get_table_data", async ({ filepath, page, pageSize, columnNames }) => {
    if (String(filepath).includes("gone")) throw "Failed to open file: No such file or directory";
    if (hold) await hold;
    const columns = (columnNames as string[] | undefined) ?? COLUMNS;
    const start = Number(page) * Number(pageSize);
    const rows = Array.from({ length: Math.max(0, Math.min(Number(pageSize), fileRows - start)) }, (_, i) => start + i + 1);
    return { columns, data: Object.fromEntries(columns.map((c) => [c, rows.map((r) => `${c}-${r}`)])), total_rows: fileRows, page, page_size: pageSize };
  });
  fileRows = 250;
  host.handlers.set("get_file_metadata", () => ({ filesize: 5000 + fileRows, column_names: COLUMNS, num_rows: fileRows, modified_at: 1 + fileRows }));
  useTableViewStore.setState({ pages: {}, selections: {}, currentTableId: null });
  await useDataStore.getState().initDb();
  tableId = (await useDataStore.getState().createFileTable("people.csv", "local_csv", { columnNames: COLUMNS, numRows: 250 }, { path: `${dir}/people.csv`, size: 5000, modified: 1 }))!;
});

afterEach(async () => {
  cleanup();
  pageCache.dropTable(tableId);
  hold = null;
  await useDBStore.getState().close();
  vi.restoreAllMocks();
  rmSync(dir, { recursive: true, force: true });
});

const open = (id = tableId) =>
  render(
    <MemoryRouter initialEntries={[`/tables/${id}`]}>
      <Routes>
        <Route path="/tables/:id" element={<TablePage />} />
        <Route path="/tables" element={<p data-testid="tables-home" />} />
      </Routes>
    </MemoryRouter>,
  );
const status = () => screen.getByTestId("table-status").textContent ?? "";
const headers = () => screen.getAllByRole("columnheader").map((h) => h.textContent);

describe("table page", () => {
  it("pages through 250 rows in three pages; the last shows rows 201-250", async () => {
    open();
    await waitFor(() => expect(status()).toMatch(/^Showing 1-100 of 250 rows \((<1|\d+)ms\)$/));
    expect(screen.getByTestId("pager").textContent).toContain("Page 1 of 3");
    fireEvent.click(screen.getByText("Page 1"));
    const field = screen.getByPlaceholderText("1-3");
    for (const bad of ["0", "4", "x"]) {
      fireEvent.change(field, { target: { value: bad } });
      fireEvent.submit(field.closest("form")!);
      expect((field as HTMLInputElement).value).toBe("");
    }
    fireEvent.change(field, { target: { value: "3" } });
    fireEvent.submit(field.closest("form")!);
    await waitFor(() => expect(status()).toMatch(/^Showing 201-250 of 250 rows/));
    fireEvent.click(screen.getByRole("button", { name: "Previous" }));
    await waitFor(() => expect(status()).toMatch(/^Showing 101-200 of 250 rows/));
  });

  it("a page read ahead (a neighbour) shows in the very render that asks for it, with no loading state", async () => {
    open();
    await waitFor(() => expect(status()).toMatch(/^Showing 1-100 of 250/));
    const ahead = (page: number) => pageCache.has({ tableId, page, pageSize: 100, columns: COLUMNS });
    await waitFor(() => expect(ahead(1)).toBe(true));
    expect(ahead(2)).toBe(false); // the first page's only neighbour is the second
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(status()).toMatch(/^Showing 101-200 of 250 rows \(<1ms\)$/);
    await waitFor(() => expect(ahead(2)).toBe(true));
    fireEvent.click(screen.getByText("Page 2"));
    fireEvent.change(screen.getByPlaceholderText("1-3"), { target: { value: "3" } });
    fireEvent.submit(screen.getByPlaceholderText("1-3").closest("form")!);
    // The dialog closes and the last page shows in one go.
    expect(screen.queryByTestId("go-to-page")).toBeNull();
    expect(status()).toMatch(/^Showing 201-250 of 250 rows/);
  });

  it("renders in the first pass once its code is loaded, without a fallback in between", async () => {
    await loadTablePageCode();
    render(
      <MemoryRouter initialEntries={[`/tables/${tableId}`]}>
        <Routes>
          <Route path="/tables/:id" element={<Suspense fallback={<p data-testid="fallback" />}><LazyTablePage /></Suspense>} />
        </Routes>
      </MemoryRouter>,
    );
    expect(screen.queryByTestId("fallback")).toBeNull();
    expect(screen.getByTestId("table-page")).toBeTruthy();
  });

  it("hides a column with the active badge, Deselect All shows none, Select All brings them back in order", async () => {
    open();
    await waitFor(() => expect(headers()).toEqual(["#", "id", "name", "city"]));
    // Every column is selected from the first opening on; the header also offers Help.
    fireEvent.click(screen.getByLabelText("Table info"));
    expect(screen.getByText("3 of 3 columns selected")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(within(screen.getByTestId("table-page").querySelector("header")!).getByRole("button", { name: "Help" })).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Hide column name"));
    await waitFor(() => expect(headers()).toEqual(["#", "id", "city"]));
    expect(screen.getByTestId("active-badge").textContent).toBe("2 active");
    fireEvent.click(screen.getByLabelText("Table info"));
    expect(screen.getByText("2 of 3 columns selected")).toBeTruthy();
    fireEvent.click(screen.getByText("Select All"));
    await waitFor(() => expect(headers()).toEqual(["#", "id", "name", "city"]));
    fireEvent.click(screen.getByText("Deselect All"));
    await waitFor(() => expect(screen.getByTestId("no-columns")).toBeTruthy());
  });

  it("shows only the answer for the page asked for now, never a late one", async () => {
    open();
    await waitFor(() => expect(status()).toMatch(/^Showing 1-100/));
    let release!: () => void;
    hold = new Promise((r) => (release = r));
    pageCache.dropTable(tableId);
    act(() => useTableViewStore.getState().setPage(tableId, 2)); // slow read of page 3
    await waitFor(() => expect(status()).toBe("Loading..."));
    pageCache.set({ tableId, page: 0, pageSize: 100, columns: COLUMNS }, {
      columns: COLUMNS, data: Object.fromEntries(COLUMNS.map((c) => [c, [`${c}-cached`]])), total_rows: 250, page: 0, page_size: 100,
    });
    act(() => useTableViewStore.getState().setPage(tableId, 0)); // back to a cached page before it answers
    await waitFor(() => expect(screen.getAllByRole("gridcell")[0]!.textContent).toBe("id-cached"));
    release();
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.getAllByRole("gridcell")[0]!.textContent).toBe("id-cached");
    expect(status()).toMatch(/^Showing 1-1 of 250 rows/);
  });

  it("opens File Not Found when the table's file is gone", async () => {
    const gone = (await useDataStore.getState().createFileTable("gone.csv", "local_csv", { columnNames: ["a"], numRows: 5 }, { path: "/nowhere/gone.csv", size: 1, modified: 1 }))!;
    open(gone);
    await waitFor(() => expect(screen.getByTestId("file-not-found")).toBeTruthy());
    expect(screen.getByTestId("file-not-found").textContent).toContain("/nowhere/gone.csv");
    expect(screen.getByTestId("grid-error").textContent).toContain("No such file or directory");
    fireEvent.click(screen.getByText("Back to Tables"));
    await waitFor(() => expect(screen.getByTestId("tables-home")).toBeTruthy());
  });

  it("a chat's table whose rows are gone shows the error line, not File Not Found", async () => {
    const { statements } = await import("../store/useDBStore");
    const { id, statement } = statements.createLogicalTable("Prices", "table_data", { columnNames: ["item"], numRows: 1 });
    await useDBStore.getState().transaction([statement]);
    await useDataStore.getState().loadUnifiedTables();
    open(id);
    await waitFor(() => expect(status()).toBe("Error loading data"));
    expect(screen.queryByTestId("file-not-found")).toBeNull();
  });

  it("Refresh of a table whose file was deleted after opening shows File Not Found", async () => {
    open();
    await waitFor(() => expect(status()).toMatch(/^Showing 1-100 of 250 rows/));
    host.handlers.set("get_file_metadata", () => {
      throw "Failed to open file: No such file or directory (os error 2)";
    });
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await waitFor(() => expect(screen.getByTestId("file-not-found")).toBeTruthy());
  });

  it("Refresh brings a grown file up to date: its new rows can be seen and the stored records follow", async () => {
    open();
    await waitFor(() => expect(status()).toMatch(/^Showing 1-100 of 250 rows/));
    fileRows = 420;
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await waitFor(() => expect(status()).toMatch(/^Showing 1-100 of 420 rows/));
    expect(screen.getByTestId("pager").textContent).toContain("Page 1 of 5");
    const row = await useDataStore.getState().loadTableById(tableId);
    expect([row?.num_rows, row?.filesize, row?.modified_at]).toEqual([420, 5420, 421]);
  });

  it("Refresh says it is done only once the changed file's page is read, and says why when that read fails", async () => {
    const said: string[] = [];
    for (const kind of ["success", "error"] as const)
      vi.spyOn(notify, kind).mockImplementation((title: string) => (said.push(`${kind}: ${title}`), 0));
    open();
    await waitFor(() => expect(status()).toMatch(/^Showing 1-100 of 250 rows/));
    const pages = host.handlers.get("get_table_data")!;
    let release!: () => void;
    hold = new Promise<void>((r) => (release = r));
    fileRows = 420;
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await new Promise((r) => setTimeout(r, 30));
    expect(said).toEqual([]);
    await act(async () => release());
    await waitFor(() => expect(said).toEqual(["success: Table data refreshed"]));
    expect(status()).toMatch(/^Showing 1-100 of 420 rows/);

    hold = null;
    said.length = 0;
    fileRows = 600;
    host.handlers.set("get_table_data", () => {
      throw "Failed to read page: unterminated quote on line 431";
    });
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await waitFor(() => expect(said).toEqual(["error: Failed to refresh: Failed to read page: unterminated quote on line 431"]));
    await waitFor(() => expect(status()).toBe("Error loading data"));
    host.handlers.set("get_table_data", pages);
  });

  it("pages turned while Refresh reads the file's facts stay turned", async () => {
    const { refreshFileFacts } = await import("../features/tables/refreshTable");
    await useDataStore.getState().loadUnifiedTables();
    await refreshFileFacts(useDataStore.getState().unifiedTables.find((t) => t.id === tableId)!); // stored facts = the file's
    open();
    await waitFor(() => expect(status()).toMatch(/^Showing 1-100 of 250 rows/));
    for (const grown of [false, true]) {
      let release!: () => void;
      const facts = host.handlers.get("get_file_metadata")!;
      host.handlers.set("get_file_metadata", async (args) => (await new Promise<void>((r) => (release = r)), facts(args)));
      fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
      fireEvent.click(screen.getByRole("button", { name: "Next" }));
      await waitFor(() => expect(status()).toMatch(/^Showing 101-200 of/));
      if (grown) fileRows = 420;
      await act(async () => release());
      await waitFor(() => expect(status()).toMatch(new RegExp(`^Showing 101-200 of ${grown ? 420 : 250} rows`)));
      expect(screen.getByTestId("pager").textContent).toContain("Page 2 of");
      fireEvent.click(screen.getByRole("button", { name: "Previous" }));
      await waitFor(() => expect(status()).toMatch(/^Showing 1-100 of/));
      host.handlers.set("get_file_metadata", facts);
    }
  });

  it("going from one table to another shows the other's rows without a loading line in between", async () => {
    const other = (await useDataStore.getState().createFileTable("other.csv", "local_csv", { columnNames: COLUMNS, numRows: 250 }, { path: `${dir}/other.csv`, size: 5000, modified: 1 }))!;
    await useDataStore.getState().loadUnifiedTables();
    function GoTo() {
      const navigate = useNavigate();
      return <button onClick={() => navigate(`/tables/${other}`)}>Go to other</button>;
    }
    const { container } = render(
      <MemoryRouter initialEntries={[`/tables/${tableId}`]}>
        <GoTo />
        <Routes><Route path="/tables/:id" element={<TablePage />} /></Routes>
      </MemoryRouter>,
    );
    await waitFor(() => expect(status()).toMatch(/^Showing 1-100 of 250 rows/));
    const seen = new Set<string>();
    // Every node put in the page, even one taken out again before anyone looked.
    const watch = new MutationObserver((records) => records.forEach((r) => r.addedNodes.forEach((n) => seen.add(n.textContent ?? ""))));
    watch.observe(container, { subtree: true, childList: true, characterData: true });
    fireEvent.click(screen.getByRole("button", { name: "Go to other" }));
    await waitFor(() => expect(status()).toMatch(/^Showing 1-100 of 250 rows/));
    expect(screen.getByTestId("table-page").textContent).toContain("other.csv");
    watch.disconnect();
    expect([...seen].filter((text) => text.includes("Loading table..."))).toEqual([]);
    pageCache.dropTable(other);
  });

  it("a Refresh that ends after the user went to another table leaves that table on screen", async () => {
    const other = (await useDataStore.getState().createFileTable("other.csv", "local_csv", { columnNames: COLUMNS, numRows: 250 }, { path: `${dir}/other.csv`, size: 5000, modified: 1 }))!;
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    const facts = host.handlers.get("get_file_metadata")!;
    host.handlers.set("get_file_metadata", async (args) => (await held, facts(args)));
    function GoTo() {
      const navigate = useNavigate();
      return <button onClick={() => navigate(`/tables/${other}`)}>Go to other</button>;
    }
    render(
      <MemoryRouter initialEntries={[`/tables/${tableId}`]}>
        <GoTo />
        <Routes><Route path="/tables/:id" element={<TablePage />} /></Routes>
      </MemoryRouter>,
    );
    await waitFor(() => expect(status()).toMatch(/^Showing 1-100 of 250 rows/));
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    fireEvent.click(screen.getByRole("button", { name: "Go to other" }));
    await waitFor(() => expect(screen.getByTestId("table-page").textContent).toContain("other.csv"));
    await waitFor(() => expect(status()).toMatch(/^Showing 1-100 of 250 rows/));
    await act(async () => release());
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.getByTestId("table-page").textContent).toContain("other.csv");
    expect(status()).toMatch(/^Showing 1-100 of 250 rows/);
    pageCache.dropTable(other);
  });

  it("Refresh that finds the file changed computes a column's profile again", async () => {
    const { columnProfile } = await import("../features/sql/columnProfile");
    const { refreshFileFacts } = await import("../features/tables/refreshTable");
    let profiled = 0;
    host.handlers.set("execute_sql", () => {
      profiled++;
      return { csvData: "type,count,nulls,distinct,min,max,numeric,bar,k\nVARCHAR,250,0,250,a,z,false,a,1\n", outputPath: null, executionTime: 1 };
    });
    await useDataStore.getState().loadUnifiedTables();
    let row = useDataStore.getState().unifiedTables.find((t) => t.id === tableId)!;
    row = (await refreshFileFacts(row)).table; // the stored facts become the file's
    await columnProfile(tableId, "city");
    await columnProfile(tableId, "city");
    expect(profiled).toBe(1);
    row = (await refreshFileFacts(row)).table; // nothing changed
    await columnProfile(tableId, "city");
    expect(profiled).toBe(1);
    fileRows = 420;
    await refreshFileFacts(row);
    await columnProfile(tableId, "city");
    expect(profiled).toBe(2);
  });

  it("opening a table waits for its page and its code (at most a moment), so the page shows its rows from its first render; the last opening goes", async () => {
    const { openWhenReady, OPENING_WAIT_MS } = await import("../features/tables/openTable");
    const { tablePageCodeLoaded } = await import("../features/tables/tablePageCode");
    const other = (await useDataStore.getState().createFileTable("other.csv", "local_csv", { columnNames: COLUMNS, numRows: 250 }, { path: `${dir}/other.csv`, size: 5000, modified: 1 }))!;
    await useDataStore.getState().loadUnifiedTables();
    const row = (id: string) => useDataStore.getState().unifiedTables.find((t) => t.id === id)!;
    const cached = (id: string) => pageCache.has({ tableId: id, page: 0, pageSize: 100, columns: COLUMNS });
    let release!: () => void;
    hold = new Promise<void>((r) => (release = r));
    const went: string[] = [];
    const first = openWhenReady(row(tableId), () => went.push("first"));
    await new Promise((r) => setTimeout(r, 20));
    expect(went).toEqual([]);
    release();
    await first;
    expect(went).toEqual(["first"]);
    expect(cached(tableId)).toBe(true);
    expect(tablePageCodeLoaded()).toBe(true);

    // A read that takes long: the page goes after the wait, and shows its loading line until the rows come.
    hold = new Promise<void>((r) => (release = r));
    const started = performance.now();
    await openWhenReady(row(other), () => went.push("slow"));
    expect(performance.now() - started).toBeGreaterThanOrEqual(OPENING_WAIT_MS - 5);
    expect(went).toEqual(["first", "slow"]);
    release();
    pageCache.dropTable(other);

    // Of two openings still waiting, only the later one goes.
    pageCache.dropTable(tableId);
    hold = new Promise<void>((r) => (release = r));
    const a = openWhenReady(row(tableId), () => went.push("a"));
    const b = openWhenReady(row(other), () => went.push("b"));
    release();
    await Promise.all([a, b]);
    expect(went).toEqual(["first", "slow", "b"]);

    // Nor after the user went elsewhere meanwhile.
    pageCache.dropTable(tableId);
    hold = new Promise<void>((r) => (release = r));
    const away = openWhenReady(row(tableId), () => went.push("away"));
    window.history.pushState({}, "", "/chats");
    release();
    await away;
    expect(went).toEqual(["first", "slow", "b"]);
    window.history.pushState({}, "", "/");
    pageCache.dropTable(other);
  });

  it("opens a listed table from the list's row: its page is asked for before the row is read again", async () => {
    await useDataStore.getState().loadUnifiedTables();
    // The stored row answers only once the page has been asked for.
    const select = host.handlers.get("sql:select")!;
    let asked: () => void = () => undefined;
    const pageAsked = new Promise<void>((resolve) => (asked = resolve));
    const read = host.handlers.get("get_table_data")!;
    host.handlers.set("get_table_data", (args) => (asked(), read(args)));
    host.handlers.set("sql:select", async (args) => (await pageAsked, select(args)));
    open();
    await waitFor(() => expect(status()).toMatch(/^Showing 1-100 of 250 rows/));
  });

  it("a listed table deleted since the list was read says so and goes home", async () => {
    await useDataStore.getState().loadUnifiedTables();
    const db = useDBStore.getState();
    await db.logicalTables.delete(tableId);
    open();
    await waitFor(() => expect(screen.getByTestId("tables-home")).toBeTruthy());
  });

  it("says so and goes home when the table does not exist", async () => {
    open("table-0-nothing");
    await waitFor(() => expect(screen.getByTestId("tables-home")).toBeTruthy());
  });
});

describe("chat tables panel", () => {
  it("shows the chosen table among the chat's, newest first, copies it quoted and names its file", async () => {
    const { ChatTablesPanel, chatTableFileName } = await import("../features/tables/ChatTablesPanel");
    const copied: string[] = [];
    host.handlers.set("clipboard:write_text", ({ text }) => void copied.push(String(text)));
    const tables = [
      { id: "t1", name: "Old", columns: ["a"], rows: [["x"]], createdAt: 1 },
      { id: "t2", name: "Prices 2024", columns: ["item", "price"], rows: [["tea", 3.5], ['say "hi"', null]], createdAt: 2 },
    ];
    const onSql = vi.fn();
    render(<ChatTablesPanel tables={tables} selectedTableId={null} generating={false} onSql={onSql} />);
    expect(screen.getAllByRole("tab").map((t) => t.textContent)).toEqual(["Prices 2024", "Old"]);
    expect(screen.getByText("2 rows × 2 columns")).toBeTruthy();
    fireEvent.click(screen.getByText("Copy"));
    await waitFor(() => expect(screen.getByText("Copied!")).toBeTruthy());
    expect(copied).toEqual(['"item","price"\n"tea","3.5"\n"say ""hi""",""']);
    fireEvent.click(screen.getByRole("tab", { name: "Old" }));
    expect(screen.getByText("1 row × 1 column")).toBeTruthy();
    fireEvent.click(screen.getByText("SQL"));
    expect(onSql).toHaveBeenCalledWith(tables[0]);
    expect(chatTableFileName("Prices 2024 (€)")).toBe("prices_2024____.csv");
  });

  it.each([
    [true, "Generating Table"],
    [false, "No Tables Available"],
  ])("generating %s with no tables shows %s", async (generating, text) => {
    const { ChatTablesPanel } = await import("../features/tables/ChatTablesPanel");
    render(<ChatTablesPanel tables={[]} selectedTableId={null} generating={generating} onSql={() => undefined} />);
    expect(screen.getByText(text)).toBeTruthy();
  });
});
