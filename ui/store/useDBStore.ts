// The access layer of the local store: one connection and, per table, fixed parameterised statements
// with the JSON columns encoded and decoded.
import { create } from "zustand";
import { newLogicalTableId, newTransactionId, newUuid } from "./ids";
import { SqlConnection, type SqlValue, type Statement } from "./sql";
import type {
  Cell,
  ChatMessageRow,
  ChatRow,
  ReasoningStepRow,
  TableDataRow,
  TableFileRow,
  TableType,
  UnifiedTableRow,
} from "./types";
import { errorText } from "../bridge/invoke";

// A logical table listed with its table file (NULL columns for tables without one).
const UNIFIED_TABLE_SELECT = `SELECT lt.*, tf.filepath, tf.filesize, tf.modified_at
  FROM logical_tables lt LEFT JOIN table_files tf ON tf.table_id = lt.id`;

export interface LogicalTableOptions {
  columnNames?: string[] | null;
  numRows?: number | null;
}

export interface TransactionInput {
  logicalTableId: string;
  chatId: string;
  tableName: string;
  sqlQuery: string;
  columns: string[];
  rows: Cell[][];
  rowCount: number;
  outputPath?: string | null;
  executionTime?: number | null;
}

/** Statements built by the layer, for writes that callers run together in one transaction. */
export const statements = {
  createLogicalTable(name: string, type: TableType, options: LogicalTableOptions = {}, now = Date.now()) {
    const id = newLogicalTableId(now);
    const columns = options.columnNames && options.columnNames.length > 0 ? JSON.stringify(options.columnNames) : null;
    const statement: Statement = {
      query: `INSERT INTO logical_tables (id, name, table_type, database_id, column_names, num_rows, created_at, updated_at)
              VALUES ($1, $2, $3, NULL, $4, $5, $6, $7)`,
      values: [id, name, type, columns, options.numRows ? options.numRows : null, now, now],
    };
    return { id, statement };
  },
  createReasoningStep(messageId: string, order: number, text: string): Statement {
    return {
      query: "INSERT INTO reasoning_steps (id, message_id, step_order, step_content) VALUES ($1, $2, $3, $4)",
      values: [newUuid(), messageId, order, text],
    };
  },
  createTableFile(logicalId: string, path: string, size: number, modified: number | null, now = Date.now()): Statement {
    return {
      query: `INSERT INTO table_files (id, table_id, filepath, filesize, modified_at, created_at, updated_at)
              VALUES ($1, $2, $3, $4, $5, $6, $7)`,
      values: [newUuid(), logicalId, path, size, modified && modified > 0 ? modified : null, now, now],
    };
  },
  touchChat(id: string, now: number): Statement {
    return { query: "UPDATE chats SET updated_at = $1 WHERE id = $2", values: [now, id] };
  },
};

export interface DBState {
  db: SqlConnection | null;
  isInitialized: boolean;
  error: string | null;
  init(): Promise<void>;
  close(): Promise<void>;
  /** Runs several writes as one store transaction. */
  transaction(list: Statement[]): Promise<void>;
  chats: {
    findAll(): Promise<ChatRow[]>;
    findById(id: string): Promise<ChatRow | null>;
    create(title: string, emoji?: string | null): Promise<string>;
    update(id: string, title: string, emoji?: string | null): Promise<void>;
    delete(id: string): Promise<void>;
  };
  chatMessages: {
    findByChatId(chatId: string): Promise<ChatMessageRow[]>;
  };
  reasoningSteps: {
    create(messageId: string, order: number, text: string): Promise<string>;
    /** One statement with one placeholder per message id; ordered by message id, then position. */
    findByMessageIds(messageIds: string[]): Promise<ReasoningStepRow[]>;
  };
  tablesData: {
    findByChatId(chatId: string): Promise<TableDataRow[]>;
    findByTableId(logicalId: string): Promise<{ columns: string[]; rows: Cell[][] } | null>;
    getLogicalTableId(id: string): Promise<string>;
  };
  logicalTables: {
    /** Listing records of all logical tables, newest first. */
    findAll(): Promise<UnifiedTableRow[]>;
    findById(id: string): Promise<UnifiedTableRow | null>;
    create(name: string, type: TableType, options?: LogicalTableOptions): Promise<string>;
    delete(id: string): Promise<void>;
  };
  tableFiles: {
    findByTableId(logicalId: string): Promise<TableFileRow | null>;
    create(logicalId: string, path: string, size: number, modified?: number | null): Promise<string>;
  };
  transactions: {
    create(input: TransactionInput): Promise<string>;
  };
}

export const useDBStore = create<DBState>()((set, get) => {
  const conn = (): SqlConnection => {
    const db = get().db;
    if (!db) throw new Error("Database not initialized");
    return db;
  };
  // Asynchronous, so a missing connection is a rejected promise like any other store failure.
  const select = async <T>(query: string, values: SqlValue[] = []) => conn().select<T>(query, values);
  const execute = async (query: string, values: SqlValue[] = []) => conn().execute(query, values);
  const first = async <T>(query: string, values: SqlValue[]) => (await select<T>(query, values))[0] ?? null;

  return {
    db: null,
    isInitialized: false,
    error: null,

    async init() {
      try {
        const db = await SqlConnection.load();
        set({ db, isInitialized: true, error: null });
        console.log("Database initialized successfully");
      } catch (error) {
        console.error("Failed to initialize database:", error);
        set({ error: errorText(error) });
        throw error;
      }
    },

    async close() {
      const db = get().db;
      if (db) await db.close();
      set({ db: null, isInitialized: false });
      console.log("Database connection closed");
    },

    async transaction(list) {
      await conn().transaction(list);
    },

    chats: {
      findAll: () => select<ChatRow>("SELECT * FROM chats ORDER BY updated_at DESC"),
      findById: (id) => first<ChatRow>("SELECT * FROM chats WHERE id = $1", [id]),
      async create(title, emoji) {
        const id = newUuid();
        const now = Date.now();
        await execute("INSERT INTO chats (id, title, emoji, created_at, updated_at) VALUES ($1, $2, $3, $4, $5)", [
          id,
          title,
          emoji ?? null,
          now,
          now,
        ]);
        return id;
      },
      async update(id, title, emoji) {
        await execute("UPDATE chats SET title = $1, emoji = $2, updated_at = $3 WHERE id = $4", [
          title,
          emoji ?? null,
          Date.now(),
          id,
        ]);
      },
      async delete(id) {
        // A table the chat extracted has its rows only in that chat, and they go with it: its entry in the
        // tables list goes too, in the same write, rather than stay behind with nothing to show.
        await get().transaction([
          {
            query: "DELETE FROM logical_tables WHERE table_type = 'table_data' AND id IN (SELECT table_id FROM tables_data WHERE chat_id = $1)",
            values: [id],
          },
          { query: "DELETE FROM chats WHERE id = $1", values: [id] },
        ]);
      },
    },

    chatMessages: {
      findByChatId: (chatId) =>
        select<ChatMessageRow>("SELECT * FROM chat_messages WHERE chat_id = $1 ORDER BY created_at ASC", [chatId]),
    },

    reasoningSteps: {
      async create(messageId, order, text) {
        const statement = statements.createReasoningStep(messageId, order, text);
        await execute(statement.query, statement.values);
        return statement.values[0] as string;
      },
      findByMessageIds: (ids) =>
        select<ReasoningStepRow>(
          `SELECT * FROM reasoning_steps WHERE message_id IN (${ids.map((_, i) => `$${i + 1}`).join(", ")})
           ORDER BY message_id, step_order`,
          ids,
        ),
    },

    tablesData: {
      findByChatId: (chatId) =>
        select<TableDataRow>("SELECT * FROM tables_data WHERE chat_id = $1 ORDER BY created_at ASC", [chatId]),
      async findByTableId(logicalId) {
        const row = await first<TableDataRow>("SELECT columns_json, rows_json FROM tables_data WHERE table_id = $1", [logicalId]);
        if (!row) return null;
        return { columns: JSON.parse(row.columns_json) as string[], rows: JSON.parse(row.rows_json) as Cell[][] };
      },
      async getLogicalTableId(id) {
        const row = await first<{ table_id: string }>("SELECT table_id FROM tables_data WHERE id = $1", [id]);
        return row ? row.table_id : id;
      },
    },

    logicalTables: {
      findAll: () => select<UnifiedTableRow>(`${UNIFIED_TABLE_SELECT} ORDER BY lt.updated_at DESC`),
      findById: (id) => first<UnifiedTableRow>(`${UNIFIED_TABLE_SELECT} WHERE lt.id = $1`, [id]),
      async create(name, type, options = {}) {
        const { id, statement } = statements.createLogicalTable(name, type, options);
        await execute(statement.query, statement.values);
        return id;
      },
      async delete(id) {
        await execute("DELETE FROM logical_tables WHERE id = $1", [id]);
      },
    },

    tableFiles: {
      findByTableId: (logicalId) => first<TableFileRow>("SELECT * FROM table_files WHERE table_id = $1", [logicalId]),
      async create(logicalId, path, size, modified) {
        const statement = statements.createTableFile(logicalId, path, size, modified ?? null);
        await execute(statement.query, statement.values);
        return statement.values[0] as string;
      },
    },

    transactions: {
      async create(t) {
        const now = Date.now();
        const id = newTransactionId(t.logicalTableId, now);
        await execute(
          `INSERT INTO transactions (id, table_id, chat_id, table_name, sql_query, result_columns_json, result_rows_json,
             row_count, output_path, execution_time, created_at)
           VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)`,
          [
            id,
            t.logicalTableId,
            t.chatId,
            t.tableName,
            t.sqlQuery,
            JSON.stringify(t.columns),
            JSON.stringify(t.rows),
            t.rowCount,
            t.outputPath ?? null,
            t.executionTime ?? null,
            now,
          ],
        );
        return id;
      },
    },
  };
});

