// The open chat, kept as a whole in local storage under "chat-storage" so it survives a restart. The
// running answer of a request is never kept there, and a snapshot that cannot be written (local storage
// holds a few megabytes) is logged and replaced by a small one that reopens the chat from the store.
import { create } from "zustand";
import { persist, type PersistStorage, type StateStorage, type StorageValue } from "zustand/middleware";
import { useDataStore } from "../../store/useDataStore";
import { randomPart } from "../../store/ids";
import { UNTITLED, welcomeMessage, type Attachment, type ChatMessage, type ChatTableRecord } from "./messages";

export const CHAT_STORAGE_KEY = "chat-storage";
export const CHAT_STORAGE_VERSION = 0;

export interface ChatState {
  messages: ChatMessage[];
  chatTitle: string;
  chatEmoji: string | null;
  tables: ChatTableRecord[];
  currentChatId: string | null;
  pendingMessage: string | null;
  /** Set when the last full snapshot could not be written: the chat is reopened from the store. */
  restoreFromStore?: boolean;
  // The controller's state, not persisted.
  isProcessing: boolean;
  attachment: Attachment | null;

  setMessages(messages: ChatMessage[]): void;
  addMessage(message: ChatMessage): void;
  updateLastMessage(message: ChatMessage): void;
  /** Replaces the message with that id; appends it when it is not there. */
  putMessage(message: ChatMessage): void;
  setPendingMessage(text: string | null): void;
  setChatTitle(title: string): void;
  setChatEmoji(emoji: string | null): void;
  addTable(table: Omit<ChatTableRecord, "id" | "createdAt"> & { id?: string }): ChatTableRecord;
  updateTable(id: string, change: Partial<ChatTableRecord>): void;
  setTables(tables: ChatTableRecord[]): void;
  resetChat(): void;
  loadChat(id: string, title: string, emoji: string | null, messages: ChatMessage[], tables: ChatTableRecord[]): void;
  setCurrentChatId(id: string | null): void;
  setProcessing(on: boolean): void;
  setAttachment(file: Attachment | null): void;
}

const initial = () => ({
  messages: [welcomeMessage()],
  chatTitle: UNTITLED,
  chatEmoji: null,
  tables: [] as ChatTableRecord[],
  currentChatId: null,
  pendingMessage: null,
  restoreFromStore: false,
});

type Snapshot = Pick<ChatState, "messages" | "chatTitle" | "chatEmoji" | "tables" | "currentChatId" | "pendingMessage" | "restoreFromStore">;

const memoryValues = new Map<string, string>();
const memoryStorage: StateStorage = {
  getItem: (k) => memoryValues.get(k) ?? null,
  setItem: (k, v) => void memoryValues.set(k, v),
  removeItem: (k) => void memoryValues.delete(k),
};

function backing(): StateStorage {
  return typeof localStorage === "undefined" ? memoryStorage : localStorage;
}

// A failed write must not interrupt the conversation: it is logged, and a snapshot without messages and
// tables takes its place so the next start reads them from the store instead of an older snapshot.
export const snapshotStorage: StateStorage = {
  getItem: (k) => backing().getItem(k),
  removeItem: (k) => backing().removeItem(k),
  setItem(k, v) {
    try {
      backing().setItem(k, v);
    } catch (error) {
      console.error("Failed to save the open chat locally:", error);
      try {
        const { state, version } = JSON.parse(v) as { state: Snapshot; version: number };
        const small: Snapshot = { ...state, messages: [], tables: [], restoreFromStore: state.currentChatId !== null };
        backing().setItem(k, JSON.stringify({ state: small, version }));
      } catch (inner) {
        console.error("Failed to save the open chat locally:", inner);
      }
    }
  },
};

// The snapshot is written only when it changed: a progress report replaces the running message, which is
// never part of it, and writing a long chat's text on every report would cost each report the whole chat.
let lastSnapshot: Snapshot | null = null;

function sameSnapshot(a: Snapshot, b: Snapshot): boolean {
  return (
    a.chatTitle === b.chatTitle &&
    a.chatEmoji === b.chatEmoji &&
    a.tables === b.tables &&
    a.currentChatId === b.currentChatId &&
    a.pendingMessage === b.pendingMessage &&
    a.restoreFromStore === b.restoreFromStore &&
    a.messages.length === b.messages.length &&
    a.messages.every((m, i) => m === b.messages[i])
  );
}

const snapshots: PersistStorage<Snapshot> = {
  getItem(name) {
    const text = snapshotStorage.getItem(name) as string | null;
    return text === null ? null : (JSON.parse(text) as StorageValue<Snapshot>);
  },
  setItem(name, value) {
    if (lastSnapshot !== null && sameSnapshot(lastSnapshot, value.state)) return;
    lastSnapshot = value.state;
    snapshotStorage.setItem(name, JSON.stringify(value));
  },
  removeItem(name) {
    lastSnapshot = null;
    snapshotStorage.removeItem(name);
  },
};

// Title and emoji writes go one after another: two store writes in flight at once may land in either
// order, and the later one must not be overwritten by the earlier.
let titleWrites: Promise<void> = Promise.resolve();

function syncTitle(id: string, title: string, emoji: string | null, what: "title" | "emoji"): void {
  titleWrites = titleWrites.then(async () => {
    try {
      await useDataStore.getState().updateChat(id, title, emoji);
    } catch (error) {
      console.error(`Failed to sync chat ${what} to database:`, error);
    }
  });
}

export const useChatStore = create<ChatState>()(
  persist(
    (set, get) => ({
      ...initial(),
      isProcessing: false,
      attachment: null,

      setMessages: (messages) => set({ messages }),
      addMessage: (message) => set((s) => ({ messages: [...s.messages, message] })),
      updateLastMessage: (message) =>
        set((s) => ({ messages: s.messages.length === 0 ? [message] : [...s.messages.slice(0, -1), message] })),
      putMessage: (message) =>
        set((s) => {
          const at = s.messages.findIndex((m) => m.id === message.id);
          if (at < 0) return { messages: [...s.messages, message] };
          const messages = [...s.messages];
          messages[at] = message;
          return { messages };
        }),
      setPendingMessage: (pendingMessage) => set({ pendingMessage }),
      setChatTitle(chatTitle) {
        set({ chatTitle });
        const { currentChatId, chatEmoji } = get();
        if (currentChatId) syncTitle(currentChatId, chatTitle, chatEmoji, "title");
      },
      setChatEmoji(chatEmoji) {
        set({ chatEmoji });
        const { currentChatId, chatTitle } = get();
        if (currentChatId) syncTitle(currentChatId, chatTitle, chatEmoji, "emoji");
      },
      addTable(table) {
        const record: ChatTableRecord = { ...table, id: table.id ?? `table-data-${Date.now()}-${randomPart()}`, createdAt: Date.now() };
        set((s) => ({ tables: [...s.tables, record] }));
        return record;
      },
      updateTable: (id, change) => set((s) => ({ tables: s.tables.map((t) => (t.id === id ? { ...t, ...change } : t)) })),
      setTables: (tables) => set({ tables }),
      resetChat: () => set({ ...initial() }),
      loadChat: (currentChatId, chatTitle, chatEmoji, messages, tables) =>
        set({ currentChatId, chatTitle, chatEmoji, messages, tables, pendingMessage: null, restoreFromStore: false }),
      setCurrentChatId: (currentChatId) => set({ currentChatId }),
      setProcessing: (isProcessing) => set({ isProcessing }),
      setAttachment: (attachment) => set({ attachment }),
    }),
    {
      name: CHAT_STORAGE_KEY,
      version: CHAT_STORAGE_VERSION,
      // Snapshots marked version 1 (written by earlier builds) hold the same fields.
      migrate: (persisted) => persisted as Snapshot,
      storage: snapshots,
      partialize: (s): Snapshot => ({
        messages: s.messages.filter((m) => !m.running),
        chatTitle: s.chatTitle,
        chatEmoji: s.chatEmoji,
        tables: s.tables,
        currentChatId: s.currentChatId,
        pendingMessage: s.pendingMessage,
        restoreFromStore: s.restoreFromStore,
      }),
      // A running message never comes back (it may be in a snapshot written by an older version).
      merge: (persisted, current) => {
        const p = (persisted ?? {}) as Partial<Snapshot>;
        return { ...current, ...p, messages: (p.messages ?? current.messages).filter((m) => !m.running) };
      },
    },
  ),
);
