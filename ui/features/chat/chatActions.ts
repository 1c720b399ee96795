// Opening a chat from the list, starting a new one, deleting one.
import { errorText } from "../../bridge/invoke";
import type { ChatMessageRow, ReasoningStepRow, TableDataRow } from "../../store/types";
import { useDataStore } from "../../store/useDataStore";
import { useDBStore } from "../../store/useDBStore";
import { usePreviewStore } from "../../state/usePreviewStore";
import { notify } from "../../widgets/notify";
import { UNTITLED, type ChatMessage, type ChatTableRecord, type MessageType } from "./messages";
import { withLiveAnswers } from "./liveAnswers";
import { useChatStore } from "./useChatStore";

const MESSAGE_TYPES: readonly MessageType[] = ["text", "reasoning", "text_file"];

export function rebuildMessages(rows: ChatMessageRow[], steps: ReasoningStepRow[]): ChatMessage[] {
  const byMessage = new Map<string, string[]>();
  for (const s of steps) {
    const list = byMessage.get(s.message_id) ?? [];
    list.push(s.step_content);
    byMessage.set(s.message_id, list);
  }
  return rows.map((r) => ({
    id: r.id,
    type: MESSAGE_TYPES.includes(r.type as MessageType) ? (r.type as MessageType) : "text",
    content: r.content,
    isUser: r.is_user === 1,
    timestamp: r.timestamp ?? "",
    reasoningProgress: r.reasoning_progress,
    provider: r.provider,
    model_name: r.model_name,
    reasoningSteps: byMessage.get(r.id) ?? [],
  }));
}

/** A table whose stored JSON does not decode is left out (with a log) so the chat still opens. */
export function rebuildTables(rows: TableDataRow[]): ChatTableRecord[] {
  const tables: ChatTableRecord[] = [];
  for (const r of rows) {
    try {
      const columns = JSON.parse(r.columns_json) as unknown;
      const data = JSON.parse(r.rows_json) as unknown;
      if (!Array.isArray(columns) || !Array.isArray(data)) throw new Error("columns and rows must be lists");
      tables.push({ id: r.id, name: r.name, columns: columns.map(String), rows: data as ChatTableRecord["rows"], createdAt: r.created_at });
    } catch (error) {
      console.error(`Failed to read stored table ${r.id}:`, error);
    }
  }
  return tables;
}

let latestLoad = 0;

/** Opens a chat from the store; of quick successive clicks only the last load is applied. */
export async function openChat(id: string, goToChats?: () => void): Promise<void> {
  const load = ++latestLoad;
  console.log("Loading chat:", id);
  try {
    if (!useDBStore.getState().isInitialized) {
      console.log("Database not initialized, initializing...");
      await useDataStore.getState().initDb();
    }
    const chat = await useDataStore.getState().loadChat(id);
    if (load !== latestLoad) return;
    if (!chat) {
      console.log("Chat not found:", id);
      notify.error(`Chat not found: ${id}`);
      return;
    }
    const messages = rebuildMessages(chat.messages, chat.reasoningSteps);
    const tables = rebuildTables(chat.tables);
    console.log("Chat data loaded:", {
      id,
      title: chat.title,
      messages: messages.length,
      reasoningSteps: chat.reasoningSteps.length,
      tables: tables.length,
    });
    // The runs of this chat still going, or just ended, show their answers at the end again.
    useChatStore.getState().loadChat(id, chat.title, chat.emoji, withLiveAnswers(id, messages), tables);
    console.log("Chat store updated");
    goToChats?.();
  } catch (error) {
    console.error("Failed to load chat:", error);
    notify.error(`Failed to load chat: ${errorText(error)}`);
  }
}

/** "New Chat", "Start New Chat" and the reset button: a fresh conversation, its row made by the first send. */
export function resetConversation(): void {
  latestLoad++;
  const chat = useChatStore.getState();
  chat.resetChat();
  chat.setProcessing(false);
  chat.setAttachment(null);
  usePreviewStore.setState({ sqlDialogTrigger: 0 });
}

/** The new-chat key on the chat page: the row is made at once and becomes the open chat. */
export async function newChatNow(): Promise<void> {
  resetConversation();
  const id = await useDataStore.getState().createChat(UNTITLED);
  if (!id) {
    notify.error("Failed to create new chat");
    return;
  }
  const chat = useChatStore.getState();
  if (chat.currentChatId === null && chat.messages.length === 1) chat.setCurrentChatId(id);
}

export async function deleteChat(id: string): Promise<void> {
  // A chat the store kept stays on screen: clearing it would look like a delete that happened.
  if ((await useDataStore.getState().deleteChat(id)) !== true) {
    notify.error("Failed to delete chat");
    return;
  }
  if (useChatStore.getState().currentChatId === id) resetConversation();
}

/** At start: a chat whose last snapshot could not be written is read back from the store. */
export function restoreFromStoreIfNeeded(): void {
  const { restoreFromStore, currentChatId } = useChatStore.getState();
  if (restoreFromStore && currentChatId) void openChat(currentChatId);
}
