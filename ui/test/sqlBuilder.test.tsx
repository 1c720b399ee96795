// @vitest-environment jsdom
// The SQL query builder on a real store, with the host's execute_sql, file and dialog operations answered
// by a stand-in, and the agent answering through the fake providers.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { undo } from "@codemirror/commands";
import { EditorView } from "@codemirror/view";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { useRef, useState } from "react";
import { MemoryRouter, Route, Routes, useParams } from "react-router";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { agentSuite } from "./support/agentSuite";
import { geminiText } from "./support/fakeProviders";

// Layout queries CodeMirror makes that jsdom lacks.
for (const proto of [Range.prototype, Element.prototype] as unknown as Record<string, unknown>[]) {
  proto.getClientRects ??= () => [];
  proto.getBoundingClientRect ??= () => ({ top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0, x: 0, y: 0 });
}

const suite = agentSuite();
let SqlBuilder: typeof import("../features/sql/SqlBuilder").default;
let registry: typeof import("../app/actions/registry");
let notifyModule: typeof import("../widgets/notify");
let dbModule: typeof import("../store/useDBStore");
let dataModule: typeof import("../store/useDataStore");

beforeAll(async () => {
  SqlBuilder = (await import("../features/sql/SqlBuilder")).default;
  registry = await import("../app/actions/registry");
  notifyModule = await import("../widgets/notify");
  dbModule = await import("../store/useDBStore");
  dataModule = await import("../store/useDataStore");
});

type Sql = { csvData?: string; inputPath?: string; sql: string };
let executed: Sql[];
let answer: (args: Sql) => unknown;
let hold: Promise<void> | null;
let dir: string;
let notes: { kind: string; title: string; description?: string }[];

beforeEach(async () => {
  const host = suite.host;
  dir = mkdtempSync(join(tmpdir(), "orvelle-sql-"));
  (window as unknown as Record<string, unknown>).__ORVELLE__ = (globalThis as unknown as Record<string, unknown>).__ORVELLE__;
  executed = [];
  hold = null;
  answer = () => ({ csvData: "city,n\nOslo,3\nBergen,2\n", outputPath: null, executionTime: 12.345 });
  host.handlers.set("execute_sql", async (args) => {
    executed.push(args as unknown as Sql);
    if (hold) await hold;
    return answer(args as unknown as Sql);
  });
  host.handlers.set("path:download_dir", () => join(dir, "Downloads"));
  host.handlers.set("dialog:save", ({ defaultPath }) => defaultPath);
  host.handlers.set("fs:copy_file", ({ oldPath, newPath }) => void copyFileSync(String(oldPath), String(newPath)));
  host.handlers.set("fs:rename", ({ oldPath, newPath }) => void renameSync(String(oldPath), String(newPath)));
  host.handlers.set("fs:remove", () => null);
  host.handlers.set("fs:write_text_file", ({ path, data }) => void writeFileSync(String(path), String(data)));
  mkdirSync(join(dir, "Downloads"));
  notes = [];
  for (const kind of ["success", "error", "info"] as const)
    vi.spyOn(notifyModule.notify, kind).mockImplementation((title: string, options: { description?: string } = {}) => {
      notes.push({ kind, title, description: options.description });
      return 0;
    });
  await dataModule.useDataStore.getState().initDb();
});

afterEach(async () => {
  cleanup();
  await dbModule.useDBStore.getState().close();
  rmSync(dir, { recursive: true, force: true });
});

const data = () => dataModule.useDataStore.getState();

async function csvTable(path = "/data/people.csv") {
  return (await data().createFileTable("people.csv", "local_csv", { columnNames: ["city", "n"], numRows: 5 }, { path, size: 10, modified: null }))!;
}

// Each table the router lands on, and whether the tables list held its row when it did.
const landings: { id: string; listed: boolean }[] = [];
function Landing() {
  const { id = "" } = useParams();
  const seen = useRef("");
  if (seen.current !== id) {
    seen.current = id;
    landings.push({ id, listed: data().unifiedTables.some((t) => t.id === id) });
  }
  return null;
}

function Builder({ tableId, chatId = null, sampleRows = [["Oslo", 3]] }: { tableId: string; chatId?: string | null; sampleRows?: (string | number)[][] }) {
  const [open, setOpen] = useState(true);
  return (
    <MemoryRouter initialEntries={["/tables/x"]}>
      <Routes>
        <Route path="/tables/:id" element={
          <>
            <Landing />
            <button onClick={() => setOpen(true)}>reopen</button>
            {open && <SqlBuilder table={{ tableId, name: "people.csv", columns: ["city", "n"], sampleRows }} chatId={chatId} onClose={() => setOpen(false)} />}
          </>
        } />
      </Routes>
    </MemoryRouter>
  );
}

const editor = () => EditorView.findFromDOM(document.querySelector(".cm-editor") as HTMLElement)!;
const setSql = (text: string) => act(() => editor().dispatch({ changes: { from: 0, to: editor().state.doc.length, insert: text } }));
const describeBox = () => screen.getByTestId("sql-description") as HTMLTextAreaElement;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const execute = async (text: string) => {
  setSql(text);
  fireEvent.click(button("Execute"));
  await waitFor(() => expect(button("Execute").textContent).toBe("Execute"));
};
const errorBox = () => screen.queryByTestId("sql-error")?.textContent ?? null;
const agentAnswer = (query: string) => geminiText(JSON.stringify({ query }));

describe("executing", () => {
  const cases: [string, () => Promise<string>, string | { sent: Partial<Sql> }][] = [
    ["a table that is not in the store", async () => "missing-table", "Table not found"],
    ["a CSV table without its file record", async () => dbModule.useDBStore.getState().logicalTables.create("x.csv", "local_csv"), "File path not found for file-based table"],
    ["a chat table without stored rows", async () => dbModule.useDBStore.getState().logicalTables.create("t", "table_data"), "Table data not found"],
    ["an Excel table", async () => data().createFileTable("b.xlsx", "local_excel", {}, { path: "/d/b.xlsx", size: 1, modified: null }).then((id) => id!), "Table data not found"],
    ["a CSV table, by path", () => csvTable("/d/a.csv"), { sent: { inputPath: "/d/a.csv" } }],
    ["a Parquet table, by path", async () => (await data().createFileTable("p", "local_parquet", {}, { path: "/d/p.parquet", size: 1, modified: null }))!, { sent: { inputPath: "/d/p.parquet" } }],
    ["a JSON table, by path", async () => (await data().createFileTable("j", "local_json", {}, { path: "/d/j.json", size: 1, modified: null }))!, { sent: { inputPath: "/d/j.json" } }],
    ["a JSONL table, by path", async () => (await data().createFileTable("l", "local_jsonl", {}, { path: "/d/l.jsonl", size: 1, modified: null }))!, { sent: { inputPath: "/d/l.jsonl" } }],
    ["a chat table, as CSV text of its rows", async () => {
      const chat = (await data().createChat("c"))!;
      await data().saveTableData(chat, { id: "td-1", name: "T", columns: ["a", "b"], rows: [["x,y", 1], [null, true]], sourceText: "" } as never);
      return dbModule.useDBStore.getState().tablesData.getLogicalTableId("td-1");
    }, { sent: { csvData: 'a,b\n"x,y",1\n,true' } }],
  ];
  it.each(cases)("%s", async (_, make, expected) => {
    const id = await make();
    render(<Builder tableId={id} />);
    await execute("SELECT * FROM data");
    if (typeof expected === "string") {
      expect(executed).toHaveLength(0);
      expect(errorBox()).toContain("Error:" + expected);
      expect(notes).toContainEqual({ kind: "error", title: "Failed to execute SQL", description: expected });
    } else {
      expect(executed).toEqual([{ ...expected.sent, sql: "SELECT * FROM data" }]);
      expect(errorBox()).toBeNull();
      expect(screen.getByTestId("sql-results-header").textContent).toBe("Results (2 rows)• 12.35ms");
      expect(notes).toContainEqual({ kind: "success", title: "Query executed successfully", description: "2 row(s) returned" });
    }
  });

  it("fails with the store closed", async () => {
    const id = await csvTable();
    render(<Builder tableId={id} />);
    await act(() => dbModule.useDBStore.getState().close());
    await execute("SELECT 1");
    expect(errorBox()).toContain("Database not initialized");
  });

  it("shows the engine's error in the error box and a notification", async () => {
    answer = () => {
      throw "SQL error: syntax error at or near \"SELEC\"";
    };
    render(<Builder tableId={await csvTable()} />);
    await execute("SELEC 1");
    expect(errorBox()).toContain('SQL error: syntax error at or near "SELEC"');
    expect(screen.getByRole("button", { name: "Fix with AI" })).toBeTruthy();
    expect(notes.at(-1)).toEqual({ kind: "error", title: "Failed to execute SQL", description: 'SQL error: syntax error at or near "SELEC"' });
  });

  it("is unavailable without SQL", async () => {
    render(<Builder tableId={await csvTable()} />);
    expect(button("Execute").disabled).toBe(true);
    setSql("   ");
    expect(button("Execute").disabled).toBe(true);
    expect(button("Generate SQL").disabled).toBe(true);
  });

  it("stores the run when a chat is open, and not without one", async () => {
    const chat = (await data().createChat("c"))!;
    const id = await csvTable();
    const runs = () => dbModule.useDBStore.getState().db!.select<{ chat_id: string; table_id: string; result_rows_json: string; row_count: number; execution_time: number }>("SELECT * FROM transactions", []);
    const first = render(<Builder tableId={id} />);
    await execute("SELECT city, n FROM data");
    expect(await runs()).toHaveLength(0);
    first.unmount();
    render(<Builder tableId={id} chatId={chat} />);
    await execute("SELECT city, n FROM data");
    const stored = await runs();
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ chat_id: chat, table_id: id, row_count: 2, execution_time: 12.345, result_rows_json: '[["Oslo",3],["Bergen",2]]' });
  });

  it("shows a long result's first 100 rows with the notice, and saves the whole result file", async () => {
    const full = join(dir, "result.csv");
    const lines = ["code", ...Array.from({ length: 150 }, (_, i) => String(i).padStart(5, "0"))];
    writeFileSync(full, lines.join("\n") + "\n");
    answer = () => ({ csvData: lines.slice(0, 101).join("\n") + "\n", outputPath: full, executionTime: 1500 });
    render(<Builder tableId={await csvTable()} />);
    await execute("SELECT code FROM data");
    expect(screen.getByTestId("sql-results-header").textContent).toBe("Results (100 rows - showing first 100)• 1.50s");
    expect(screen.getByTestId("sql-large-result").textContent).toContain("Large Result Set Detected");
    expect(screen.getByTestId("data-grid").textContent).toContain("00000");
    fireEvent.click(button("Save"));
    const saved = join(dir, "Downloads", "people_csv_query_results.csv");
    await waitFor(() => expect(existsSync(saved)).toBe(true));
    expect(readFileSync(saved, "utf8")).toBe(readFileSync(full, "utf8"));
    expect(existsSync(saved + ".part")).toBe(false);
    expect(notes).toContainEqual({ kind: "success", title: "Query results saved successfully", description: saved });
  });

  it("saves a short result as the quoted form of its rows, values as the engine wrote them", async () => {
    answer = () => ({ csvData: 'code,price,note\n01234,2.50,"a ""b"""\n', outputPath: null, executionTime: 0.5 });
    render(<Builder tableId={await csvTable()} />);
    await execute("SELECT * FROM data");
    expect(screen.getByTestId("sql-results-header").textContent).toBe("Results (1 rows)• 0.50ms");
    fireEvent.click(button("Save"));
    const saved = join(dir, "Downloads", "people_csv_query_results.csv");
    await waitFor(() => expect(existsSync(saved)).toBe(true));
    expect(readFileSync(saved, "utf8")).toBe('"code","price","note"\n"01234","2.50","a ""b"""');
  });

  it("opens the full result as a new table, or says why not", async () => {
    const full = join(dir, "result.csv");
    answer = () => ({ csvData: "a\n1\n", outputPath: full, executionTime: 3 });
    suite.host.handlers.set("get_file_metadata", ({ filePath }) => {
      if (!existsSync(String(filePath))) throw "Failed to read file metadata: No such file or directory";
      return { filesize: 9, column_names: ["a"], num_rows: 142857, modified_at: 5 };
    });
    const pagesRead: unknown[] = [];
    suite.host.handlers.set("get_table_data", (args) => {
      pagesRead.push(args);
      return { columns: ["a"], data: { a: [1] }, total_rows: 142857, page: 0, page_size: 100 };
    });
    render(<Builder tableId={await csvTable()} />);
    await execute("SELECT a FROM data");
    fireEvent.click(button("See all rows"));
    await waitFor(() => expect(notes.at(-1)?.title).toBe("Failed to create table"));
    expect(notes.at(-1)?.description).toContain("No such file");
    expect(button("See all rows")).toBeTruthy();
    writeFileSync(full, "a\n1\n");
    // Reads of the store take a while, as on a busy disk: the page must still open after the list is read.
    const select = suite.host.handlers.get("sql:select")!;
    suite.host.handlers.set("sql:select", async (args) => (await new Promise((r) => setTimeout(r, 30)), select(args)));
    fireEvent.click(button("See all rows"));
    await waitFor(() => expect(screen.queryByTestId("sql-builder")).toBeNull());
    expect(notes.at(-1)).toEqual({ kind: "success", title: "Table created successfully", description: "Opened 142,857 rows in a new table" });
    const created = (await dbModule.useDBStore.getState().logicalTables.findAll()).find((t) => t.name.startsWith("Query Results - "));
    expect(created).toMatchObject({ table_type: "local_csv", num_rows: 142857, filepath: full, filesize: 9, modified_at: null });
    // The new table's first page is read while the dialog closes, as its page will ask for it.
    expect(pagesRead).toEqual([{ filepath: full, page: 0, pageSize: 100, totalRows: 142857, columnNames: ["a"] }]);
    // Its page opens once the tables list holds its row, so the page's first frame shows the table.
    await waitFor(() => expect(landings.at(-1)?.id).toBe(created!.id));
    expect(landings.at(-1)!.listed).toBe(true);
  });
});

describe("the agent", () => {
  it("shows the sample count, and leaves the samples out when unchecked", async () => {
    const id = await csvTable();
    const rows = Array.from({ length: 12 }, (_, i) => [`c${i}`, i]);
    const view = render(<Builder tableId={id} sampleRows={rows} />);
    expect(screen.getByText("(first 5 rows)")).toBeTruthy();
    view.unmount();
    render(<Builder tableId={id} sampleRows={[]} />);
    expect(screen.queryByText(/\(first \d+ rows\)/)).toBeNull();
    suite.fake.script("gemini", agentAnswer("SELECT city FROM data"));
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.change(describeBox(), { target: { value: "cities" } });
    fireEvent.click(button("Generate SQL"));
    await waitFor(() => expect(editor().state.doc.toString()).toBe("SELECT city FROM data"));
    expect(suite.fake.requests[0]!.body).not.toContain("Sample Data");
  });

  it("says when no query came back", async () => {
    render(<Builder tableId={await csvTable()} />);
    suite.fake.script("gemini", agentAnswer("  "));
    fireEvent.change(describeBox(), { target: { value: "anything" } });
    fireEvent.click(button("Generate SQL"));
    await waitFor(() => expect(notes).toContainEqual({ kind: "error", title: "Failed to generate SQL query", description: "Generated SQL query is empty" }));
  });

  it.each([
    ["with a description", "top cities", "top cities\n\nPrevious query failed with error: Binder Error: no column x\nPlease fix this query."],
    ["without one", "", "Fix this SQL query error: Binder Error: no column x"],
  ])("Fix with AI %s", async (_, description, expected) => {
    answer = ({ sql }) => {
      if (sql.includes("x")) throw "Binder Error: no column x";
      return { csvData: "city\nOslo\n", outputPath: null, executionTime: 1 };
    };
    render(<Builder tableId={await csvTable()} />);
    fireEvent.change(describeBox(), { target: { value: description } });
    await execute("SELECT x FROM data");
    suite.fake.script("gemini", agentAnswer("SELECT city FROM data"));
    fireEvent.click(button("Fix with AI"));
    expect(describeBox().value).toBe(expected);
    expect(button("Fixing...")).toBeTruthy();
    await waitFor(() => expect(editor().state.doc.toString()).toBe("SELECT city FROM data"));
    expect(notes).toContainEqual({ kind: "success", title: "SQL query regenerated with error context", description: undefined });
    expect(suite.fake.requests[0]!.body).toContain(JSON.stringify(expected).slice(1, -1));
  });
});

describe("keys and closing", () => {
  it("Ctrl+Enter generates in the description and executes in the editor, only when idle", async () => {
    render(<Builder tableId={await csvTable()} />);
    suite.fake.script("gemini", agentAnswer("SELECT 1"));
    describeBox().focus();
    act(() => void registry.runAction("sqlSubmit"));
    expect(suite.fake.requests).toHaveLength(0);
    fireEvent.change(describeBox(), { target: { value: "one" } });
    act(() => void registry.runAction("sqlSubmit"));
    await waitFor(() => expect(editor().state.doc.toString()).toBe("SELECT 1"));
    expect(suite.fake.requests).toHaveLength(1);
    let release!: () => void;
    hold = new Promise((r) => (release = r));
    editor().contentDOM.focus();
    act(() => void registry.runAction("sqlSubmit"));
    await waitFor(() => expect(button("Running...")).toBeTruthy());
    act(() => void registry.runAction("sqlSubmit"));
    describeBox().focus();
    act(() => void registry.runAction("sqlSubmit"));
    expect(executed).toHaveLength(1);
    expect(suite.fake.requests).toHaveLength(1);
    release();
    await waitFor(() => expect(button("Execute")).toBeTruthy());
  });

  it("closing during a run stops it on the host and reports nothing", async () => {
    let release!: () => void;
    hold = new Promise((r) => (release = r));
    render(<Builder tableId={await csvTable()} />);
    setSql("SELECT 1");
    fireEvent.click(button("Execute"));
    await waitFor(() => expect(executed).toHaveLength(1));
    fireEvent.click(button("Close"));
    await waitFor(() => expect(suite.host.cancelled).toContain("execute_sql"));
    release();
    await new Promise((r) => setTimeout(r, 20));
    expect(notes.filter((n) => n.title === "Failed to execute SQL" || n.title === "Query executed successfully")).toEqual([]);
  });

  it("closing clears the description, the SQL, the results and the error", async () => {
    answer = () => {
      throw "boom";
    };
    render(<Builder tableId={await csvTable()} />);
    fireEvent.change(describeBox(), { target: { value: "something" } });
    await execute("SELECT 1");
    expect(errorBox()).toContain("boom");
    fireEvent.click(button("Close"));
    expect(screen.queryByTestId("sql-builder")).toBeNull();
    fireEvent.click(button("reopen"));
    expect(describeBox().value).toBe("");
    expect(editor().state.doc.toString()).toBe("");
    expect(errorBox()).toBeNull();
    expect(screen.queryByTestId("sql-results")).toBeNull();
  });

  it("the editor made ahead for the next opening starts empty, has nothing to undo and reports to the new dialog", async () => {
    render(<Builder tableId={await csvTable()} />);
    const first = editor();
    setSql("SELECT city FROM data");
    fireEvent.click(button("Close"));
    await act(() => new Promise((r) => setTimeout(r, 10)));
    fireEvent.click(button("reopen"));
    const second = editor();
    expect(second).not.toBe(first);
    expect(second.state.doc.toString()).toBe("");
    expect(undo(second)).toBe(false);
    expect(button("Execute").disabled).toBe(true);
    setSql("SELECT n FROM data");
    expect(button("Execute").disabled).toBe(false);
    fireEvent.click(button("Execute"));
    await waitFor(() => expect(executed.map((e) => e.sql)).toEqual(["SELECT n FROM data"]));
  });
});
