// The data layer that screens use: the sidebar's lists kept in step with the store, and store failures
// turned into a recorded error instead of an exception.
import { create } from "zustand";
import { statements, useDBStore, type LogicalTableOptions, type TransactionInput } from "./useDBStore";
import type {
  ChatMessageRow,
  ChatRow,
  ExtractedTable,
  ReasoningStepRow,
  StoredMessage,
  TableDataRow,
  TableType,
  UnifiedTableRow,
} from "./types";
import type { Statement } from "./sql";
import { errorText } from "../bridge/invoke";

export interface LoadedChat extends ChatRow {
  messages: ChatMessageRow[];
  reasoningSteps: ReasoningStepRow[];
  tables: TableDataRow[];
}

/** A query run to store: as the access layer takes it, but naming the chat table the run was made on. */
/** Where a file table's rows live. */
export interface FileRecord {
  path: string;
  size: number;
  /** Modification time in milliseconds; none when not positive. */
  modified: number | null;
}

export type TransactionRecord = Omit<TransactionInput, "logicalTableId"> & { tableId: string };

export interface DataState {
  chats: ChatRow[];
  unifiedTables: UnifiedTableRow[];
  isChatLoading: boolean;
  isLoadingUnifiedTables: boolean;
  error: string | null;
  initDb(): Promise<void>;
  loadChats(): Promise<void>;
  createChat(title: string, emoji?: string | null): Promise<string | null | undefined>;
  updateChat(id: string, title: string, emoji?: string | null): Promise<void>;
  /** True once deleted; false on a failure, nothing without an open store. */
  deleteChat(id: string): Promise<boolean | undefined>;
  /** True once written; false on a failure, nothing without an open store. */
  saveMessage(chatId: string, message: StoredMessage, reasoningSteps?: string[]): Promise<boolean | undefined>;
  saveTableData(chatId: string, table: ExtractedTable & { id: string }): Promise<boolean | undefined>;
  saveTransaction(record: TransactionRecord): Promise<void>;
  /** A file table's new facts after its file changed: both records in one write; true when written. */
  updateFileTable(id: string, columns: string[], numRows: number, file: Omit<FileRecord, "path">): Promise<boolean | undefined>;
  /** A file table: its logical table and its file record in one write; its id, or nothing on failure. */
  createFileTable(name: string, type: TableType, options: LogicalTableOptions, file: FileRecord): Promise<string | null | undefined>;
  loadChat(id: string): Promise<LoadedChat | null | undefined>;
  loadUnifiedTables(): Promise<void>;
  loadTableById(id: string): Promise<UnifiedTableRow | null | undefined>;
  /** True when deleted. */
  deleteUnifiedTable(id: string): Promise<boolean | undefined>;
}

const byUpdatedDesc = (a: ChatRow, b: ChatRow) => b.updated_at - a.updated_at;

function ready(): boolean {
  if (useDBStore.getState().isInitialized) return true;
  console.log("Database not initialized");
  return false;
}

export const useDataStore = create<DataState>()((set, get) => {
  const db = () => useDBStore.getState();
  // Runs a store operation; a failure is logged with its context, recorded, and answered with `fallback`.
  // Without an open store it answers nothing.
  const guarded = async <T>(context: string, fallback: T, body: () => Promise<T>): Promise<T | undefined> => {
    if (!ready()) return undefined;
    try {
      return await body();
    } catch (error) {
      console.error(context, error);
      set({ error: errorText(error) });
      return fallback;
    }
  };

  return {
    chats: [],
    unifiedTables: [],
    isChatLoading: false,
    isLoadingUnifiedTables: false,
    error: null,

    async initDb() {
      try {
        await db().init();
      } catch (error) {
        console.error("Failed to initialize database:", error);
        set({ error: errorText(error) });
      }
    },

    async loadChats() {
      if (!ready()) return;
      set({ isChatLoading: true, error: null });
      await guarded("Failed to load chats:", undefined, async () => {
        set({ chats: await db().chats.findAll() });
      });
      set({ isChatLoading: false });
    },

    createChat: (title, emoji) =>
      guarded("Failed to create chat:", null, async () => {
        const id = await db().chats.create(title, emoji);
        await get().loadChats();
        return id;
      }),

    async updateChat(id, title, emoji) {
      if (!ready()) return;
      try {
        await db().chats.update(id, title, emoji);
        const now = Date.now();
        set({
          chats: get()
            .chats.map((c) => (c.id === id ? { ...c, title, emoji: emoji ?? null, updated_at: now } : c))
            .sort(byUpdatedDesc),
        });
      } catch (error) {
        console.error("Failed to update chat:", error);
        set({ error: errorText(error) });
        await get().loadChats();
      }
    },

    deleteChat: (id) =>
      guarded("Failed to delete chat:", false, async () => {
        await db().chats.delete(id);
        await get().loadChats();
        await get().loadUnifiedTables();
        return true;
      }),

    saveMessage: (chatId, message, reasoningSteps = []) =>
      guarded("Failed to save message:", false, async () => {
        const now = Date.now();
        // The message, its steps and the chat's new time are written together or not at all.
        const list: Statement[] = [
          {
            query: `INSERT INTO chat_messages (id, chat_id, type, content, image_url, is_user, timestamp, reasoning_progress,
                      provider, model_name, created_at)
                    VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)`,
            values: [
              message.id,
              chatId,
              message.type,
              message.content,
              message.imageUrl ?? null,
              message.isUser ? 1 : 0,
              message.timestamp ?? null,
              message.reasoningProgress ?? null,
              message.provider ?? null,
              message.model_name ?? null,
              message.createdAt ?? now,
            ],
          },
          ...reasoningSteps.map((step, order) => statements.createReasoningStep(message.id, order, step)),
          statements.touchChat(chatId, now),
        ];
        await db().transaction(list);
        set({ chats: get().chats.map((c) => (c.id === chatId ? { ...c, updated_at: now } : c)).sort(byUpdatedDesc) });
        return true;
      }),

    saveTableData: (chatId, table) =>
      guarded("Failed to save table data:", false, async () => {
        const now = Date.now();
        const logical = statements.createLogicalTable(table.name, "table_data", {
          columnNames: table.columns,
          numRows: table.rows.length,
        });
        await db().transaction([
          logical.statement,
          {
            query: `INSERT INTO tables_data (id, table_id, chat_id, name, columns_json, rows_json, created_at)
                    VALUES ($1, $2, $3, $4, $5, $6, $7)`,
            values: [table.id, logical.id, chatId, table.name, JSON.stringify(table.columns), JSON.stringify(table.rows), now],
          },
          statements.touchChat(chatId, now),
        ]);
        set({ chats: get().chats.map((c) => (c.id === chatId ? { ...c, updated_at: now } : c)).sort(byUpdatedDesc) });
        return true;
      }),

    updateFileTable: (id, columns, numRows, file) =>
      guarded("Failed to update table:", false, async () => {
        const now = Date.now();
        await db().transaction([
          {
            query: "UPDATE logical_tables SET column_names = $1, num_rows = $2, updated_at = $3 WHERE id = $4",
            values: [columns.length > 0 ? JSON.stringify(columns) : null, numRows || null, now, id],
          },
          {
            query: "UPDATE table_files SET filesize = $1, modified_at = $2, updated_at = $3 WHERE table_id = $4",
            values: [file.size, file.modified && file.modified > 0 ? file.modified : null, now, id],
          },
        ]);
        return true;
      }),

    createFileTable: (name, type, options, file) =>
      guarded("Failed to create table:", null, async () => {
        const logical = statements.createLogicalTable(name, type, options);
        await db().transaction([logical.statement, statements.createTableFile(logical.id, file.path, file.size, file.modified)]);
        return logical.id;
      }),

    saveTransaction: (r) =>
      guarded("Failed to save transaction:", undefined, async () => {
        const { tableId, ...run } = r;
        const logicalTableId = await db().tablesData.getLogicalTableId(tableId);
        await db().transactions.create({ ...run, logicalTableId });
        console.log("Saved transaction for table " + tableId);
      }),

    loadChat: (id) =>
      guarded("Failed to load chat:", null, async () => {
        const chat = await db().chats.findById(id);
        if (!chat) return null;
        const messages = await db().chatMessages.findByChatId(id);
        let reasoningSteps: ReasoningStepRow[] = [];
        if (messages.length > 0) reasoningSteps = await db().reasoningSteps.findByMessageIds(messages.map((m) => m.id));
        const tables = await db().tablesData.findByChatId(id);
        return { ...chat, messages, reasoningSteps, tables };
      }),

    async loadUnifiedTables() {
      if (!ready()) return;
      set({ isLoadingUnifiedTables: true, error: null });
      await guarded("Failed to load unified tables:", undefined, async () => {
        set({ unifiedTables: await db().logicalTables.findAll() });
      });
      set({ isLoadingUnifiedTables: false });
    },

    loadTableById: (id) => guarded("Failed to load table:", null, () => db().logicalTables.findById(id)),

    deleteUnifiedTable: (id) =>
      guarded("Failed to delete unified table:", false, async () => {
        await db().logicalTables.delete(id);
        await get().loadUnifiedTables();
        return true;
      }),
  };
});
