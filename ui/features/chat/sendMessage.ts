// Sending a message: the user message stored, the checks before any provider is asked, the title of a
// new chat, the agent run and its answer. A run is bound to the chat that sent it and to its answer's
// id: its reports replace that message, on screen only while that chat is open, and its store writes go
// to that chat whatever is open when they arrive.
import { agentModes } from "../../agents/agentModes";
import type { AgentTurn } from "../../agents/conversation";
import { resolveModelSelection } from "../../agents/modelSelection";
import { settingsSource } from "../../agents/settings";
import { useAgentStore } from "../../agents/useAgentStore";
import { errorText } from "../../bridge/invoke";
import { newLogicalTableId, newMessageId } from "../../store/ids";
import type { ExtractedTable } from "../../store/types";
import { useDataStore } from "../../store/useDataStore";
import { useDBStore } from "../../store/useDBStore";
import { usePreviewStore } from "../../state/usePreviewStore";
import { notify } from "../../widgets/notify";
import {
  buildHistory,
  fileTurn,
  textFileContent,
  timeOfDay,
  UNTITLED,
  type ChatMessage,
} from "./messages";
import { attachmentBase64 } from "./attachmentBytes";
import { endLive, showLive } from "./liveAnswers";
import { useBrowserStore } from "./useBrowserStore";
import { useChatStore } from "./useChatStore";

export interface SendContext {
  /** Opens the settings page (the notifications' "Go to Account"). */
  goToAccount(): void;
}

/** Each send's number: only the newest clears "processing" when it ends (Stop frees the input at once). */
let latestSend = 0;
const chat = () => useChatStore.getState();
const data = () => useDataStore.getState();
const isOpen = (chatId: string | null) => chat().currentChatId === chatId;

export function providerTitle(provider: string): string {
  return provider === "gemini" ? "Gemini" : provider === "openai" ? "OpenAI" : provider;
}

// A store write that fails keeps the conversation going; the user learns it was not kept.
/** Whether the write went through; when not, the user is told so. */
async function saved(write: Promise<boolean | undefined>, what: string): Promise<boolean> {
  const done = (await write) === true;
  if (!done) notify.error(`${what} was not saved`, { description: "The conversation goes on, but this was not written to the local store." });
  return done;
}

function storedMessage(m: ChatMessage, createdAt?: number) {
  return {
    createdAt,
    id: m.id,
    type: m.type,
    content: m.content,
    isUser: m.isUser,
    timestamp: m.timestamp,
    reasoningProgress: m.reasoningProgress ?? null,
    provider: m.provider ?? null,
    model_name: m.model_name ?? null,
  };
}

// The open chat's row may be gone (its database deleted in the settings): then the send makes a new one,
// since the store would refuse every message of a chat it no longer has. The chat list mirrors the store
// (it is emptied with it), so a listed chat is there without asking.
async function chatRowExists(id: string): Promise<boolean> {
  if (data().chats.some((c) => c.id === id)) return true;
  const db = useDBStore.getState();
  if (!db.isInitialized) return true;
  try {
    return (await db.chats.findById(id)) !== null;
  } catch {
    return true;
  }
}

/** A late title renames only its own chat, and only while that chat is still untitled. */
async function applyTitle(chatId: string | null, title: string, emoji: string | null): Promise<void> {
  if (isOpen(chatId)) {
    if (chat().chatTitle !== UNTITLED) return;
    chat().setChatTitle(title);
    if (emoji) chat().setChatEmoji(emoji);
    return;
  }
  if (!chatId) return;
  const row = data().chats.find((c) => c.id === chatId) ?? (await useDBStore.getState().chats?.findById(chatId).catch(() => null));
  if (row && row.title === UNTITLED) await data().updateChat(chatId, title, emoji ?? row.emoji);
}

export async function sendMessage(text: string, context: SendContext): Promise<void> {
  if (chat().isProcessing || text.trim().length === 0) return;
  // Marked before the first wait, so a second Enter finds it set: one chat row, one run.
  chat().setProcessing(true);
  const send = ++latestSend;
  // The user's message is written while the request goes out; whatever ends the send waits for it, so
  // the store holds it before anything written after it.
  let userSaved: Promise<unknown> = Promise.resolve();
  const finish = async () => {
    await userSaved;
    if (send === latestSend) chat().setProcessing(false);
  };
  const attachment = chat().attachment;
  // A run's last message: stored after the user's message, and kept for loads of the chat meanwhile.
  const land = async (inChat: string, replaced: string | null, message: ChatMessage, write: () => Promise<boolean | undefined>, what: string) => {
    const written = (async () => {
      await userSaved;
      await saved(write(), what);
    })();
    endLive(inChat, replaced, message, written);
    await written;
  };

  // 1. The first message of an untitled chat gets a title.
  const first = chat().chatTitle === UNTITLED && chat().messages.length === 1;
  const before = chat().messages;

  // 2. The chat row.
  let chatId = chat().currentChatId;
  if (chatId && !(await chatRowExists(chatId))) chatId = null;
  if (!chatId) {
    const opened = chat().currentChatId;
    chatId = (await data().createChat(chat().chatTitle || UNTITLED)) ?? null;
    if (chatId && chat().currentChatId === opened) chat().setCurrentChatId(chatId);
  }

  // 3. The user message.
  const userMessage: ChatMessage = attachment
    ? { id: newMessageId(), type: "text_file", content: textFileContent(text, attachment), isUser: true, timestamp: timeOfDay() }
    : { id: newMessageId(), type: "text", content: text, isUser: true, timestamp: timeOfDay() };
  if (isOpen(chatId)) chat().addMessage(userMessage);
  if (chatId) userSaved = saved(data().saveMessage(chatId, storedMessage(userMessage)), "Your message");

  // 5. A provider must be chosen.
  const provider = settingsSource().read().textGenerationProvider;
  if (!provider) {
    notify.error("Text generation provider not configured", {
      description: "Please visit Account settings to configure your API keys and provider.",
      action: { label: "Go to Account", onClick: context.goToAccount },
    });
    await finish();
    return;
  }

  // 6. The title, not awaited.
  if (first) {
    void useAgentStore
      .getState()
      .runTitleGeneration(text, "chat")
      .then((suggestion) => (suggestion ? applyTitle(chatId, suggestion.title, suggestion.emoji) : undefined))
      .catch((error) => console.error("Failed to generate chat title:", error));
  }

  // 7. Provider, key and model.
  const selection = resolveModelSelection();
  if (!selection.provider) {
    notify.error(`${providerTitle(provider)} API key not configured`, {
      description: "Please visit Account settings to configure your API key.",
      action: { label: "Go to Account", onClick: context.goToAccount },
    });
    await finish();
    return;
  }
  const origin = { provider: selection.provider, model_name: selection.model };

  // 13. A failure ends as an assistant message, stored under a new id.
  const fail = async (error: unknown, answerId: string | null) => {
    console.error("Error generating response:", error);
    const message: ChatMessage = {
      id: newMessageId(),
      type: "text",
      content: `Sorry, I encountered an error while processing your request: ${errorText(error)}`,
      isUser: false,
      timestamp: timeOfDay(),
      ...origin,
    };
    if (isOpen(chatId)) {
      if (answerId) chat().setMessages(chat().messages.filter((m) => m.id !== answerId));
      chat().addMessage(message);
    }
    const failed = chatId;
    if (failed) await land(failed, answerId, message, () => data().saveMessage(failed, storedMessage(message)), "The error message");
    await finish();
  };

  // 8. The history, and the new turn with the file's bytes when one is attached.
  const history: AgentTurn[] = buildHistory(before);
  if (attachment) {
    const bytes = attachmentBase64(attachment);
    chat().setAttachment(null);
    try {
      history.push(fileTurn(text, attachment, await bytes));
    } catch (error) {
      notify.error("Failed to read file", { description: errorText(error) });
      await fail(error, null);
      return;
    }
  } else {
    history.push({ role: "user", content: text });
  }

  // 9. The answer's place and id.
  // An answer keeps the place it took here, even when it is written after later messages (after Stop).
  const answerAt = Date.now();
  const answerId = newMessageId(answerAt);
  const placeholder: ChatMessage = { id: answerId, type: "text", content: "Processing...", isUser: false, timestamp: timeOfDay(), running: true, ...origin };
  if (isOpen(chatId)) chat().addMessage(placeholder);

  // 10.
  if (!chatId) {
    if (isOpen(chatId)) chat().setMessages(chat().messages.filter((m) => m.id !== answerId));
    notify.error("Failed to create chat");
    await finish();
    return;
  }
  const runChat = chatId;
  showLive(runChat, placeholder);

  // 11. The run.
  const browser = useBrowserStore.getState();
  try {
    const result = await useAgentStore.getState().runBrowserAgent({
      history,
      viewLabel: browser.getWebviewLabel(runChat),
      onUrl: (url) => useBrowserStore.getState().setUrlForChat(runChat, url),
      onViewExists: (exists) => useBrowserStore.getState().setWebviewExists(runChat, exists),
      onPreview: (kind) => {
        if (isOpen(runChat)) usePreviewStore.getState().setPreviewType(kind);
      },
      onProgress: (currentStep, steps) => {
        const message: ChatMessage = {
          ...placeholder,
          type: steps.length > 0 ? "reasoning" : "text",
          content: currentStep,
          reasoningSteps: steps,
        };
        showLive(runChat, message);
        if (isOpen(runChat)) chat().putMessage(message);
      },
      onTable: async (table: ExtractedTable) => {
        const record = { ...table, id: newLogicalTableId() };
        if (isOpen(runChat)) chat().addTable(record);
        return saved(data().saveTableData(runChat, record), `The table "${table.name}"`);
      },
      modes: agentModes,
    });
    // 12. The answer in the placeholder's place, stored under the id fixed in step 9.
    const steps = result.reasoningSteps;
    const answer: ChatMessage = {
      id: answerId,
      type: steps.length > 0 ? "reasoning" : "text",
      content: result.finalText,
      isUser: false,
      // Its time is the answer's own; its place in the chat is still the one taken when it was asked.
      timestamp: timeOfDay(),
      reasoningSteps: steps,
      toolsCalled: result.toolsCalled,
      reasoningProgress: steps.length > 0 ? 100 : null,
      ...origin,
    };
    if (isOpen(runChat)) chat().putMessage(answer);
    await land(runChat, answerId, answer, () => data().saveMessage(runChat, storedMessage(answer, answerAt), steps), "The answer");
    await finish();
  } catch (error) {
    await fail(error, answerId);
  }
}

/** The history a send would hand over from these messages (for tests of the rule). */
export const historyForTest = buildHistory;

/** Stop: the input is free at once; the run goes on in the background and still lands in its chat. */
export function stopProcessing(): void {
  chat().setProcessing(false);
}
