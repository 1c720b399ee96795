// What the preview panel does when the conversation's messages or tables change.
import type { ChatMessage, ChatTableRecord } from "./messages";

export type PreviewChange = { type?: "tips" | "table"; selectedTableId?: string | null };

/** `before`: the number of tables at the previous change. */
export function previewChange(before: number, messages: ChatMessage[], tables: ChatTableRecord[]): PreviewChange {
  if (!messages.some((m) => m.isUser)) return { type: "tips", selectedTableId: null };
  if (tables.length === 0) return { selectedTableId: null };
  if (tables.length > before) {
    const newest = tables.reduce((a, b) => (b.createdAt > a.createdAt ? b : a));
    return { type: "table", selectedTableId: newest.id };
  }
  return {};
}
