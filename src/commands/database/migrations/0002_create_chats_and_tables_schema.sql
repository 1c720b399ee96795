-- Chats with their messages and reasoning steps, extracted tables, verification results and query runs.
CREATE TABLE IF NOT EXISTS chats (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    emoji TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS chat_messages (
    id TEXT PRIMARY KEY,
    chat_id TEXT NOT NULL,
    type TEXT NOT NULL,
    content TEXT NOT NULL,
    image_url TEXT,
    is_user INTEGER NOT NULL DEFAULT 0,
    timestamp TEXT,
    reasoning_progress REAL,
    provider TEXT CHECK(provider IN ('gemini', 'openai', 'groq', 'orvelle')),
    model_name TEXT,
    created_at INTEGER NOT NULL,
    FOREIGN KEY (chat_id) REFERENCES chats(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS reasoning_steps (
    id TEXT PRIMARY KEY,
    message_id TEXT NOT NULL,
    step_order INTEGER NOT NULL,
    step_content TEXT NOT NULL,
    FOREIGN KEY (message_id) REFERENCES chat_messages(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS tables_data (
    id TEXT PRIMARY KEY,
    table_id TEXT NOT NULL,
    chat_id TEXT NOT NULL,
    name TEXT NOT NULL,
    columns_json TEXT NOT NULL,
    rows_json TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    FOREIGN KEY (table_id) REFERENCES logical_tables(id) ON DELETE CASCADE,
    FOREIGN KEY (chat_id) REFERENCES chats(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS verification_results (
    id TEXT PRIMARY KEY,
    table_id TEXT NOT NULL,
    chat_id TEXT NOT NULL,
    table_name TEXT NOT NULL,
    table_name_correct INTEGER NOT NULL DEFAULT 1,
    table_name_suggestion TEXT,
    missing_columns_json TEXT NOT NULL DEFAULT '[]',
    extra_columns_json TEXT NOT NULL DEFAULT '[]',
    renamed_columns_json TEXT NOT NULL DEFAULT '[]',
    row_discrepancies_json TEXT NOT NULL DEFAULT '[]',
    summary TEXT NOT NULL,
    has_issues INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    FOREIGN KEY (chat_id) REFERENCES chats(id) ON DELETE CASCADE,
    FOREIGN KEY (table_id) REFERENCES logical_tables(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS transactions (
    id TEXT PRIMARY KEY,
    table_id TEXT NOT NULL,
    chat_id TEXT NOT NULL,
    table_name TEXT NOT NULL,
    sql_query TEXT NOT NULL,
    result_columns_json TEXT NOT NULL,
    result_rows_json TEXT NOT NULL,
    row_count INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    FOREIGN KEY (chat_id) REFERENCES chats(id) ON DELETE CASCADE,
    FOREIGN KEY (table_id) REFERENCES logical_tables(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_chat_messages_chat_id ON chat_messages(chat_id);
CREATE INDEX IF NOT EXISTS idx_reasoning_steps_message_id ON reasoning_steps(message_id);
CREATE INDEX IF NOT EXISTS idx_tables_data_table_id ON tables_data(table_id);
CREATE INDEX IF NOT EXISTS idx_tables_data_chat_id ON tables_data(chat_id);
CREATE INDEX IF NOT EXISTS idx_chats_updated_at ON chats(updated_at DESC);
CREATE INDEX IF NOT EXISTS idx_verification_results_table_id ON verification_results(table_id);
CREATE INDEX IF NOT EXISTS idx_verification_results_chat_id ON verification_results(chat_id);
CREATE INDEX IF NOT EXISTS idx_verification_results_created_at ON verification_results(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_transactions_table_id ON transactions(table_id);
CREATE INDEX IF NOT EXISTS idx_transactions_chat_id ON transactions(chat_id);
CREATE INDEX IF NOT EXISTS idx_transactions_created_at ON transactions(created_at DESC);
