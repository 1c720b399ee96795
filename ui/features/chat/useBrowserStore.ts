// Per chat, for the run of the program: the browser view's label, its current address and whether the
// agent created it. Nothing here is persisted: views do not outlive the process.
import { create } from "zustand";

export const DEFAULT_CHAT_KEY = "default";

interface BrowserState {
  labels: Record<string, string>;
  urls: Record<string, string>;
  exists: Record<string, boolean>;
  /** Chats whose request is running now (the panel's spinners belong to that chat only). */
  running: Record<string, boolean>;
  getWebviewLabel(chatId: string | null): string;
  setUrlForChat(chatId: string | null, url: string): void;
  setWebviewExists(chatId: string | null, exists: boolean): void;
  setRunning(chatId: string, running: boolean): void;
}

export const chatKey = (chatId: string | null | undefined) => chatId || DEFAULT_CHAT_KEY;
export const labelFor = (chatId: string | null | undefined) => `webview-${chatKey(chatId)}`;

export const useBrowserStore = create<BrowserState>()((set, get) => ({
  labels: {},
  urls: {},
  exists: {},
  running: {},
  getWebviewLabel(chatId) {
    const key = chatKey(chatId);
    const known = get().labels[key];
    if (known) return known;
    const label = labelFor(key);
    set((s) => ({ labels: { ...s.labels, [key]: label } }));
    return label;
  },
  setUrlForChat: (chatId, url) => set((s) => ({ urls: { ...s.urls, [chatKey(chatId)]: url } })),
  setWebviewExists: (chatId, flag) => set((s) => ({ exists: { ...s.exists, [chatKey(chatId)]: flag } })),
  setRunning: (chatId, flag) => set((s) => ({ running: { ...s.running, [chatKey(chatId)]: flag } })),
}));
