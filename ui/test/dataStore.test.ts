// The store access layer on a real SQLite file built from the host's migrations.
import Database from "better-sqlite3";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useDBStore } from "../store/useDBStore";
import { useDataStore } from "../store/useDataStore";
import type { StoredMessage } from "../store/types";
import { installNodeHost, type NodeHost } from "./support/nodeHost";

let dir: string;
let host: NodeHost;
const file = () => join(dir, "orvelle_local.db");
const raw = () => new Database(file(), { readonly: true });

beforeEach(async () => {
  dir = mkdtempSync(join(tmpdir(), "orvelle-store-"));
  host = installNodeHost(dir);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  useDataStore.setState({ chats: [], unifiedTables: [], error: null, isChatLoading: false, isLoadingUnifiedTables: false });
  await useDataStore.getState().initDb();
});

afterEach(async () => {
  await useDBStore.getState().close();
  vi.restoreAllMocks();
  rmSync(dir, { recursive: true, force: true });
});

const message = (over: Partial<StoredMessage> = {}): StoredMessage => ({
  id: `msg-${Date.now()}-${Math.random().toString(36).substring(2, 11)}`,
  type: "text",
  content: "hello",
  isUser: true,
  timestamp: "10:42",
  ...over,
});

describe("useDBStore", () => {
  it("opens the store and fails every operation with the same text once closed", async () => {
    expect(useDBStore.getState().isInitialized).toBe(true);
    expect(console.log).toHaveBeenCalledWith("Database initialized successfully");
    await useDBStore.getState().close();
    expect(console.log).toHaveBeenCalledWith("Database connection closed");
    await expect(useDBStore.getState().chats.findAll()).rejects.toThrow("Database not initialized");
    await expect(useDBStore.getState().logicalTables.create("t", "local_csv")).rejects.toThrow("Database not initialized");
  });

  it("records an opening failure", async () => {
    await useDBStore.getState().close();
    host.handlers.set("sql:load", () => {
      throw "unable to open database file";
    });
    await expect(useDBStore.getState().init()).rejects.toBe("unable to open database file");
    expect(useDBStore.getState().error).toBe("unable to open database file");
    expect(console.error).toHaveBeenCalledWith("Failed to initialize database:", "unable to open database file");
  });

  it("creates logical tables with files and encodes their columns", async () => {
    const db = useDBStore.getState();
    const id = await db.logicalTables.create("sales", "local_csv", { columnNames: ["a", "b"], numRows: 0 });
    expect(id).toMatch(/^table-\d+-[0-9a-z]{1,9}$/);
    await db.tableFiles.create(id, "/data/sales.csv", 1234, -1);
    const listed = await db.logicalTables.findById(id);
    expect(listed).toMatchObject({ name: "sales", table_type: "local_csv", column_names: '["a","b"]', num_rows: null,
                                   filepath: "/data/sales.csv", filesize: 1234, modified_at: null, database_id: null });
    const bare = await db.logicalTables.create("empty", "local_file");
    expect(await db.logicalTables.findById(bare)).toMatchObject({ column_names: null, filepath: null });
    expect(await db.tablesData.getLogicalTableId(id)).toBe(id);
    expect(await db.logicalTables.findById("missing")).toBeNull();
  });
});

describe("useDataStore", () => {
  it("keeps the chat list newest first and in step with the store", async () => {
    const data = useDataStore.getState();
    const first = await data.createChat("First", "🧪");
    await new Promise((r) => setTimeout(r, 2));
    const second = await data.createChat("Second");
    expect(first).toMatch(/^[0-9a-f-]{36}$/);
    expect(useDataStore.getState().chats.map((c) => c.id)).toEqual([second, first]);
    await new Promise((r) => setTimeout(r, 2));
    await data.updateChat(first!, "First, renamed", null);
    expect(useDataStore.getState().chats[0]).toMatchObject({ id: first, title: "First, renamed", emoji: null });
    await data.deleteChat(second!);
    expect(useDataStore.getState().chats.map((c) => c.id)).toEqual([first]);
  });

  it("stores a message with its steps and NULL for what it does not carry, and loads the chat back", async () => {
    const data = useDataStore.getState();
    const chat = (await data.createChat("Chat"))!;
    const question = message();
    const answer = message({ type: "reasoning", content: "Done", isUser: false, provider: "gemini",
                             model_name: "gemini-2.5-flash", reasoningProgress: 100 });
    await data.saveMessage(chat, question);
    await data.saveMessage(chat, answer, ["🤔 Thinking", "✅ Done"]);
    const db = raw();
    expect(db.prepare("SELECT image_url, provider, model_name, reasoning_progress, is_user FROM chat_messages WHERE id = ?")
      .get(question.id)).toEqual({ image_url: null, provider: null, model_name: null, reasoning_progress: null, is_user: 1 });
    db.close();
    const loaded = await data.loadChat(chat);
    expect(loaded!.messages.map((m) => m.id)).toEqual([question.id, answer.id]);
    expect(loaded!.reasoningSteps.map((s) => [s.step_order, s.step_content])).toEqual([[0, "🤔 Thinking"], [1, "✅ Done"]]);
    expect(await data.loadChat("no-such-chat")).toBeNull();
  });

  it("issues no step query for a chat without messages", async () => {
    const data = useDataStore.getState();
    const chat = (await data.createChat("Empty"))!;
    host.calls.length = 0;
    const loaded = await data.loadChat(chat);
    expect(loaded).toMatchObject({ messages: [], reasoningSteps: [], tables: [] });
    expect(host.calls.some((c) => String(c.args.query).includes("reasoning_steps"))).toBe(false);
  });

  it("writes a message and its steps together or not at all", async () => {
    const data = useDataStore.getState();
    const chat = (await data.createChat("Chat"))!;
    const m = message();
    await data.saveMessage(chat, m);
    // The same id again: the insert fails, and none of the new steps stay behind.
    await data.saveMessage(chat, { ...m, content: "again" }, ["step"]);
    expect(useDataStore.getState().error).toMatch(/UNIQUE constraint failed/);
    expect(console.error).toHaveBeenCalledWith("Failed to save message:", expect.anything());
    const db = raw();
    expect(db.prepare("SELECT COUNT(*) n FROM reasoning_steps").get()).toEqual({ n: 0 });
    db.close();
  });

  it("saves tables and query runs; deleting the chat takes its extracted tables with it, not file tables", async () => {
    const data = useDataStore.getState();
    const chat = (await data.createChat("Chat"))!;
    const table = { id: "table-1-abc", name: "Prices", columns: ["item", "price"], rows: [["tea", 3.5], ["cake", null]], htmlContent: "" };
    await data.saveTableData(chat, table);
    const logical = await useDBStore.getState().tablesData.getLogicalTableId(table.id);
    expect(logical).toMatch(/^table-\d+-/);
    expect(await useDBStore.getState().tablesData.findByTableId(logical)).toEqual({ columns: table.columns, rows: table.rows });
    await data.saveTransaction({ chatId: chat, tableId: table.id, tableName: "Prices", sqlQuery: "SELECT 1",
                                 columns: ["x"], rows: [[1]], rowCount: 1 });
    expect(console.log).toHaveBeenCalledWith("Saved transaction for table table-1-abc");
    let db = raw();
    expect(db.prepare("SELECT id, table_id, output_path, execution_time FROM transactions").get()).toMatchObject({
      table_id: logical, output_path: null, execution_time: null });
    db.close();
    const file = (await data.createFileTable("a.csv", "local_csv", {}, { path: "/d/a.csv", size: 1, modified: null }))!;
    await data.loadUnifiedTables();
    expect(useDataStore.getState().unifiedTables.map((t) => t.id).sort()).toEqual([logical, file].sort());
    await data.deleteChat(chat);
    db = raw();
    for (const t of ["chat_messages", "tables_data", "transactions"])
      expect(db.prepare(`SELECT COUNT(*) n FROM ${t}`).get()).toEqual({ n: 0 });
    // The extracted table's entry goes with its rows; a file table stays.
    expect(db.prepare("SELECT COUNT(*) n FROM logical_tables").get()).toEqual({ n: 1 });
    db.close();
    expect(useDataStore.getState().unifiedTables.map((t) => t.id)).toEqual([file]);
  });

  it("after the store is closed, returns nothing and keeps its lists", async () => {
    const data = useDataStore.getState();
    await data.createChat("Kept");
    await useDBStore.getState().close();
    await data.loadChats();
    expect(console.log).toHaveBeenCalledWith("Database not initialized");
    expect(useDataStore.getState().chats.map((c) => c.title)).toEqual(["Kept"]);
    expect(await data.createChat("x")).toBeUndefined();
    expect(await data.loadChat("x")).toBeUndefined();
  });

  it("turns hostile and malformed input into recorded errors, never exceptions", async () => {
    const data = useDataStore.getState();
    const chat = (await data.createChat("Robert'); DROP TABLE chats;--"))!;
    expect((await data.loadChat(chat))!.title).toBe("Robert'); DROP TABLE chats;--");
    // A provider outside the schema's list is refused by the store.
    await data.saveMessage(chat, message({ isUser: false, provider: "evil" }));
    expect(useDataStore.getState().error).toMatch(/CHECK constraint failed/);
    // A message for a chat that does not exist.
    await data.saveMessage("no-such-chat", message());
    expect(useDataStore.getState().error).toMatch(/FOREIGN KEY constraint failed/);
    const huge = "x".repeat(2_000_000);
    await data.saveMessage(chat, message({ content: huge }));
    expect((await data.loadChat(chat))!.messages.at(-1)!.content.length).toBe(huge.length);
    expect(await data.createChat("")).toMatch(/^[0-9a-f-]{36}$/);
  });
});
