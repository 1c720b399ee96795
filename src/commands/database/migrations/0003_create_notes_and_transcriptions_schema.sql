-- Notes and their transcriptions (dropped again by version 6).
CREATE TABLE IF NOT EXISTS notes (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    emoji TEXT,
    content TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS transcriptions (
    id TEXT PRIMARY KEY,
    note_id TEXT NOT NULL,
    text TEXT NOT NULL,
    language TEXT NOT NULL,
    duration REAL NOT NULL,
    segments_json TEXT NOT NULL,
    start_time INTEGER,
    end_time INTEGER,
    provider TEXT CHECK(provider IN ('groq', 'deepgram', 'elevenlabs')),
    model_name TEXT,
    created_at INTEGER NOT NULL,
    FOREIGN KEY (note_id) REFERENCES notes(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_transcriptions_note_id ON transcriptions(note_id);
CREATE INDEX IF NOT EXISTS idx_transcriptions_start_time ON transcriptions(start_time);
CREATE INDEX IF NOT EXISTS idx_notes_updated_at ON notes(updated_at DESC);
