// @vitest-environment jsdom
// Opening the SQL query builder: from the table page (its SQL button and key, with the page's columns and
// rows), from the chat tables panel (its SQL button and a new "open the builder" request) and from the
// chat page's preview panel, which answers "Analyze with SQL".
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runAction } from "../app/actions/registry";
import { EditorView } from "@codemirror/view";
import { PreviewPanel } from "../features/chat/PreviewPanel";
import { useChatStore } from "../features/chat/useChatStore";
import { useBrowserStore } from "../features/chat/useBrowserStore";
import { useAgentStore } from "../agents/useAgentStore";
import { ChatTablesPanel, chatTableSchema } from "../features/tables/ChatTablesPanel";
import TablePage from "../features/tables/TablePage";
import { pageCache } from "../features/tables/pageCache";
import { useTableViewStore } from "../features/tables/useTableViewStore";
import { usePreviewStore } from "../state/usePreviewStore";
import { useDBStore } from "../store/useDBStore";
import { useDataStore } from "../store/useDataStore";
import { notify } from "../widgets/notify";
import { installNodeHost, type NodeHost } from "./support/nodeHost";

for (const proto of [Range.prototype, Element.prototype] as unknown as Record<string, unknown>[]) {
  proto.getClientRects ??= () => [];
  proto.getBoundingClientRect ??= () => ({ top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, x: 0, y: 0 });
}

let dir: string;
let host: NodeHost;
let hold: Promise<void> | null = null;

beforeEach(async () => {
  dir = mkdtempSync(join(tmpdir(), "orvelle-sql-open-"));
  host = installNodeHost(dir);
  (window as unknown as Record<string, unknown>).__ORVELLE__ = (globalThis as unknown as Record<string, unknown>).__ORVELLE__;
  for (const level of ["log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  host.handlers.set("get_table_data", async ({ filepath, page, pageSize }) => {
    if (hold) await hold;
    const all = Array.from({ length: 150 }, (_, i) => i);
    const rows = (String(filepath).endsWith("sorted.csv") ? all.reverse() : all).slice(Number(page) * Number(pageSize), (Number(page) + 1) * Number(pageSize));
    return { columns: ["id", "unit price"], data: { id: rows.map((r) => r), "unit price": rows.map((r) => (r % 2 ? null : `${r}.50`)) }, total_rows: 150, page, page_size: pageSize };
  });
  useTableViewStore.setState({ pages: {}, selections: {}, currentTableId: null });
  await useDataStore.getState().initDb();
});

afterEach(async () => {
  cleanup();
  hold = null;
  await useDBStore.getState().close();
  vi.restoreAllMocks();
  rmSync(dir, { recursive: true, force: true });
});

const schemaText = () => screen.getByTestId("sql-schema").textContent ?? "";

describe("from the table page", () => {
  it("asks to wait without a loaded page, then opens with the page's columns and rows", async () => {
    const id = (await useDataStore.getState().createFileTable("prices.csv", "local_csv", { columnNames: ["id", "unit price"], numRows: 150 }, { path: `${dir}/prices.csv`, size: 9, modified: null }))!;
    const errors = vi.spyOn(notify, "error").mockImplementation(() => 0);
    let release!: () => void;
    hold = new Promise((r) => (release = r));
    render(
      <MemoryRouter initialEntries={[`/tables/${id}`]}>
        <Routes><Route path="/tables/:id" element={<TablePage />} /></Routes>
      </MemoryRouter>,
    );
    await waitFor(() => expect(screen.getByTestId("table-status").textContent).toContain("Loading..."));
    expect((screen.getByRole("button", { name: "SQL" }) as HTMLButtonElement).disabled).toBe(true);
    act(() => void runAction("sqlBuilder"));
    expect(errors).toHaveBeenCalledWith("Please wait for table data to load before using SQL");
    expect(screen.queryByTestId("sql-builder")).toBeNull();
    release();
    await waitFor(() => expect(screen.getByTestId("table-status").textContent).toMatch(/^Showing 1-100/));
    act(() => void runAction("sqlBuilder"));
    await waitFor(() => expect(screen.getByTestId("sql-builder")).toBeTruthy(), { timeout: 10000 });
    expect(schemaText()).toContain("Name: prices.csv");
    expect(schemaText()).toContain("Columns: id, unit price");
    expect(screen.getByText("(first 5 rows)")).toBeTruthy();
    pageCache.dropTable(id);
  });
});

describe("from the chat tables panel", () => {
  const tables = [
    { id: "td-a", name: "Cities", columns: ["city"], rows: [["Oslo"], ["Rome"]], createdAt: 1 },
    { id: "td-b", name: "Prices", columns: ["item", "price"], rows: [["tea", 3.5]], createdAt: 2 },
  ];

  it("finds the logical id, or falls back to the table's own id with a log", async () => {
    const chat = (await useDataStore.getState().createChat("c"))!;
    await useDataStore.getState().saveTableData(chat, { ...tables[0]!, sourceText: "" } as never);
    const logical = await useDBStore.getState().tablesData.getLogicalTableId("td-a");
    expect(logical).not.toBe("td-a");
    expect(await chatTableSchema(tables[0]!)).toEqual({ tableId: logical, name: "Cities", columns: ["city"], sampleRows: [["Oslo"], ["Rome"]] });
    const failing = vi.spyOn(useDBStore.getState().tablesData, "getLogicalTableId").mockRejectedValue(new Error("disk"));
    expect((await chatTableSchema(tables[0]!)).tableId).toBe("td-a");
    expect(console.error).toHaveBeenCalledWith("Error fetching table_data id from tables_data:", expect.any(Error));
    failing.mockRestore();
    await useDBStore.getState().close();
    expect((await chatTableSchema(tables[0]!)).tableId).toBe("td-a");
    expect(console.warn).toHaveBeenCalledWith("Database not initialized, using logical table id as fallback");
  });

  it("opens on its SQL button and on a new request for the selected table, not on an old one", async () => {
    act(() => usePreviewStore.getState().openSqlDialog());
    const first = render(<MemoryRouter><ChatTablesPanel tables={tables} selectedTableId="td-a" generating={false} /></MemoryRouter>);
    await waitFor(() => expect(screen.getByTestId("sql-builder")).toBeTruthy(), { timeout: 10000 });
    expect(schemaText()).toContain("Name: Cities");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    first.unmount();
    render(<MemoryRouter><ChatTablesPanel tables={tables} selectedTableId="td-a" generating={false} /></MemoryRouter>);
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByTestId("sql-builder")).toBeNull();
    fireEvent.click(screen.getByRole("tab", { name: "Prices" }));
    fireEvent.click(screen.getByRole("button", { name: "SQL" }));
    await waitFor(() => expect(screen.getByTestId("sql-builder")).toBeTruthy(), { timeout: 10000 });
    expect(schemaText()).toContain("Columns: item, price");
    expect(screen.getByText("(first 1 rows)")).toBeTruthy();
  });
});

describe("from the chat page's preview panel", () => {
  it("answers one Analyze with SQL with one builder, even when every render takes a millisecond, and stores its runs under the chat", async () => {
    const chat = (await useDataStore.getState().createChat("c"))!;
    const table = { id: "td-fruit", name: "Fruit", columns: ["fruit", "price"], rows: [["Apple", 1.5], ["Pear", 2]], createdAt: 1 };
    await useDataStore.getState().saveTableData(chat, { ...table, sourceText: "" } as never);
    useChatStore.setState({ currentChatId: chat, tables: [table] });
    usePreviewStore.setState({ previewType: "web", selectedTableId: table.id, sqlDialogTrigger: 0 });
    host.handlers.set("execute_sql", () => ({ csvData: '"fruit"\n"Pear"\n', outputPath: null, executionTime: 3 }));
    render(<MemoryRouter><PreviewPanel /></MemoryRouter>);
    const requests: number[] = [];
    const unsubscribe = usePreviewStore.subscribe((s, before) => s.sqlDialogTrigger !== before.sqlDialogTrigger && requests.push(s.sqlDialogTrigger));
    // A loaded machine: the clock has moved on at every reading.
    let now = Date.now();
    const clock = vi.spyOn(Date, "now").mockImplementation(() => ++now);
    act(() => usePreviewStore.getState().openSqlDialog());
    clock.mockRestore();
    unsubscribe();
    expect(requests).toHaveLength(1);
    await waitFor(() => expect(screen.getByTestId("sql-builder")).toBeTruthy(), { timeout: 10000 });
    expect(schemaText()).toContain("Name: Fruit");

    const view = EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement)!;
    act(() => view.dispatch({ changes: { from: 0, insert: "SELECT fruit FROM data WHERE price > 1.5" } }));
    vi.spyOn(notify, "success").mockImplementation(() => 0);
    fireEvent.click(screen.getByRole("button", { name: "Execute" }));
    const runs = () => useDBStore.getState().db!.select<{ chat_id: string; sql_query: string }>("SELECT chat_id, sql_query FROM transactions", []);
    await waitFor(async () => expect(await runs()).toEqual([{ chat_id: chat, sql_query: "SELECT fruit FROM data WHERE price > 1.5" }]));
  });
});

describe("the chat tables panel's builder and selection", () => {
  it("Analyze with SQL opens the tab the user chose, and the builder keeps what was typed through an extraction and a switch to Web", async () => {
    const chat = (await useDataStore.getState().createChat("c"))!;
    const fruit = { id: "td-fruit", name: "Fruit", columns: ["fruit"], rows: [["Apple"]], createdAt: 1 };
    const veg = { id: "td-veg", name: "Veg", columns: ["veg"], rows: [["Leek"]], createdAt: 2 };
    useChatStore.setState({ currentChatId: chat, tables: [fruit, veg] });
    usePreviewStore.setState({ previewType: "table", selectedTableId: null, sqlDialogTrigger: 0 });
    render(<MemoryRouter><PreviewPanel /></MemoryRouter>);
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Veg");
    fireEvent.click(screen.getByRole("tab", { name: "Fruit" }));
    expect(usePreviewStore.getState().selectedTableId).toBe("td-fruit");

    act(() => usePreviewStore.getState().openSqlDialog());
    await waitFor(() => expect(screen.getByTestId("sql-builder")).toBeTruthy(), { timeout: 10000 });
    expect(schemaText()).toContain("Name: Fruit");
    const question = () => screen.getByPlaceholderText(/^e\.g\., Show me/) as HTMLTextAreaElement;
    fireEvent.change(question(), { target: { value: "apples only" } });

    act(() => {
      useBrowserStore.getState().setRunning(chat, true);
      useAgentStore.getState().update("text-generation", { status: "running" });
    });
    expect(screen.getByText("Generating Table")).toBeTruthy();
    expect(question().value).toBe("apples only");
    act(() => usePreviewStore.getState().setPreviewType("web"));
    expect(screen.queryByText("Generating Table")).toBeNull();
    expect(question().value).toBe("apples only");
    act(() => {
      useAgentStore.getState().update("text-generation", { status: "completed" });
      useBrowserStore.getState().setRunning(chat, false);
      usePreviewStore.getState().setPreviewType("table");
    });
    expect(question().value).toBe("apples only");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByTestId("sql-builder")).toBeNull();
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("Fruit");
  });
});

describe("whole-table sort from the column header", () => {
  it("pages through the sorted result file with a chip that clears it", async () => {
    const id = (await useDataStore.getState().createFileTable("prices.csv", "local_csv", { columnNames: ["id", "unit price"], numRows: 150 }, { path: `${dir}/prices.csv`, size: 9, modified: null }))!;
    const sent: unknown[] = [];
    host.handlers.set("execute_sql", (args) => {
      sent.push(args);
      return { csvData: "id,unit price\n", outputPath: `${dir}/query_results/sorted.csv`, executionTime: 4 };
    });
    host.handlers.set("get_file_metadata", () => ({ filesize: 99, column_names: ["id", "unit price"], num_rows: 150, modified_at: 0 }));
    render(
      <MemoryRouter initialEntries={[`/tables/${id}`]}>
        <Routes><Route path="/tables/:id" element={<TablePage />} /></Routes>
      </MemoryRouter>,
    );
    const firstCell = () => screen.getAllByRole("gridcell")[0]?.textContent;
    await waitFor(() => expect(firstCell()).toBe("0"));
    fireEvent.click(screen.getByRole("button", { name: "Column menu id" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Sort descending" }));
    await waitFor(() => expect(firstCell()).toBe("149"), { timeout: 5000 });
    expect(sent).toEqual([{ inputPath: `${dir}/prices.csv`, sql: 'SELECT * FROM data ORDER BY "id" DESC NULLS LAST', maxRows: 0 }]);
    expect(screen.getByTestId("view-chip").textContent).toBe("Sorted by id ↓");
    expect(screen.getByTestId("sort-mark").getAttribute("aria-label")).toBe("Sorted descending");
    expect(screen.getByTestId("table-status").textContent).toMatch(/^Showing 1-100 of 150 rows/);
    fireEvent.click(screen.getByRole("button", { name: "Clear sort and filter" }));
    await waitFor(() => expect(firstCell()).toBe("0"), { timeout: 5000 });
    expect(screen.queryByTestId("view-chip")).toBeNull();
    expect(screen.queryByTestId("sort-mark")).toBeNull();
    pageCache.dropTable(id);
  }, 20000);

  const sortedCsv = () => ({ csvData: "id,unit price\n", outputPath: `${dir}/query_results/sorted.csv`, executionTime: 4 });
  const openSorting = async () => {
    const id = (await useDataStore.getState().createFileTable("prices.csv", "local_csv", { columnNames: ["id", "unit price"], numRows: 150 }, { path: `${dir}/prices.csv`, size: 9, modified: null }))!;
    host.handlers.set("get_file_metadata", () => ({ filesize: 99, column_names: ["id", "unit price"], num_rows: 150, modified_at: 0 }));
    render(
      <MemoryRouter initialEntries={[`/tables/${id}`]}>
        <Routes><Route path="/tables/:id" element={<TablePage />} /></Routes>
      </MemoryRouter>,
    );
    await waitFor(() => expect(screen.getAllByRole("gridcell")[0]?.textContent).toBe("0"));
    return id;
  };
  const menu = (column: string, item: string) => {
    fireEvent.click(screen.getByRole("button", { name: `Column menu ${column}` }));
    fireEvent.click(screen.getByRole("menuitem", { name: item }));
  };
  const chip = () => screen.queryByTestId("view-chip")?.textContent ?? null;

  it("only the newest request shows: a change builds on one still running, a late answer is dropped, Clear drops a running one", async () => {
    const sent: string[] = [];
    const answer: (() => void)[] = [];
    host.handlers.set("execute_sql", (args) => {
      sent.push(String(args.sql));
      return new Promise((resolve) => answer.push(() => resolve(sortedCsv())));
    });
    const id = await openSorting();
    menu("id", "Sort descending");
    fireEvent.click(screen.getByRole("button", { name: "Column menu unit price" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Filter value" }), { target: { value: "5" } });
    fireEvent.click(screen.getByRole("button", { name: "Apply filter" }));
    await waitFor(() => expect(sent).toHaveLength(2));
    expect(sent[1]).toBe('SELECT * FROM data WHERE contains(lower(CAST("unit price" AS VARCHAR)), lower(\'5\')) ORDER BY "id" DESC NULLS LAST');
    act(() => answer[1]!());
    await waitFor(() => expect(screen.queryByRole("button", { name: "Clear sort and filter" })?.closest("[data-testid=view-chip]")?.querySelector(".animate-spin")).toBeFalsy());
    expect(chip()).toBe('Unit price contains "5", sorted by id ↓');
    await act(async () => answer[0]!());
    expect(chip()).toBe('Unit price contains "5", sorted by id ↓');

    menu("id", "Sort ascending");
    await waitFor(() => expect(sent).toHaveLength(3));
    fireEvent.click(screen.getByRole("button", { name: "Clear sort and filter" }));
    await act(async () => answer[2]!());
    expect(chip()).toBeNull();
    await waitFor(() => expect(screen.getAllByRole("gridcell")[0]?.textContent).toBe("0"));
    pageCache.dropTable(id);
  }, 20000);

  it("a filter's result shorter than the page in view shows its last page, and a split still counts the table's rows", async () => {
    let answer: () => void = () => undefined;
    host.handlers.set("execute_sql", () => new Promise((resolve) => (answer = () => resolve({ csvData: "", outputPath: `${dir}/query_results/filtered.csv`, executionTime: 4 }))));
    const pageOf = host.handlers.get("get_table_data")!;
    host.handlers.set("get_table_data", (args) => {
      if (!String(args.filepath).endsWith("filtered.csv")) return pageOf(args);
      const rows = Array.from({ length: 40 }, (_, i) => i).slice(Number(args.page) * 100, Number(args.page) * 100 + 100);
      return { columns: ["id", "unit price"], data: { id: rows, "unit price": rows.map(() => null) }, total_rows: 40, page: args.page, page_size: 100 };
    });
    const id = await openSorting();
    host.handlers.set("get_file_metadata", () => ({ filesize: 9, column_names: ["id", "unit price"], num_rows: 40, modified_at: 0 }));
    fireEvent.click(screen.getByRole("button", { name: "Column menu id" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Filter value" }), { target: { value: "3" } });
    fireEvent.click(screen.getByRole("button", { name: "Apply filter" }));
    fireEvent.click(screen.getByRole("button", { name: "Next" })); // while the filter runs
    await waitFor(() => expect(screen.getByTestId("table-status").textContent).toMatch(/^Showing 101-150 of 150 rows/));
    await act(async () => answer());
    await waitFor(() => expect(screen.getByTestId("table-status").textContent).toMatch(/^Showing 1-40 of 40 rows/));
    fireEvent.click(screen.getByRole("button", { name: "Split" }));
    expect(screen.getByText(/Enter the number of files to split into/).textContent).toContain("(max: 150)");
    pageCache.dropTable(id);
  }, 20000);

  it("keys typed in a column menu's filter field stay there: no cells are selected, Escape closes the menu", async () => {
    host.handlers.set("execute_sql", sortedCsv);
    const id = await openSorting();
    fireEvent.click(screen.getByRole("button", { name: "Column menu unit price" }));
    const field = screen.getByRole("textbox", { name: "Filter value" });
    const selected = () => document.querySelectorAll('[role=gridcell][aria-selected="true"]').length;
    for (const key of [{ key: "ArrowDown" }, { key: "End" }, { key: "a", ctrlKey: true }]) {
      expect(fireEvent.keyDown(field, key)).toBe(true); // not taken over (default not prevented)
      expect(selected()).toBe(0);
    }
    fireEvent.keyDown(field, { key: "Escape" });
    expect(screen.queryByRole("textbox", { name: "Filter value" })).toBeNull();
    pageCache.dropTable(id);
  }, 20000);

  it("Refresh that finds the file changed runs the sort again over the new file", async () => {
    const sent: string[] = [];
    host.handlers.set("execute_sql", (args) => (sent.push(String(args.sql)), sortedCsv()));
    const id = await openSorting();
    menu("id", "Sort descending");
    await waitFor(() => expect(screen.getAllByRole("gridcell")[0]?.textContent).toBe("149"));
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await waitFor(() => expect(sent).toEqual(['SELECT * FROM data ORDER BY "id" DESC NULLS LAST', 'SELECT * FROM data ORDER BY "id" DESC NULLS LAST']));
    expect(chip()).toBe("Sorted by id ↓");
    pageCache.dropTable(id);
  }, 20000);
});
