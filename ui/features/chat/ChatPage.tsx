// "/chats": the conversation with the agents beside the preview panel.
import { useCallback, useEffect, useRef } from "react";
import { useNavigate } from "react-router";
import { useAction } from "../../app/actions/registry";
import { HeaderLinks } from "../../app/HeaderLinks";
import { PageHeader } from "../../app/PageHeader";
import { usePreviewStore } from "../../state/usePreviewStore";
import { newChatNow, resetConversation, restoreFromStoreIfNeeded } from "./chatActions";
import { ChatInput } from "./ChatInput";
import { MessageList } from "./MessageList";
import { previewChange } from "./previewSwitching";
import { PreviewPanel } from "./PreviewPanel";
import { ProviderSelector } from "./ProviderSelector";
import { sendMessage, stopProcessing } from "./sendMessage";
import { TitleLine } from "./TitleLine";
import { useChatStore } from "./useChatStore";
import "./chat.css";

restoreFromStoreIfNeeded();

function usePreviewSwitching() {
  const messages = useChatStore((s) => s.messages);
  const tables = useChatStore((s) => s.tables);
  const before = useRef(tables.length);
  useEffect(() => {
    const change = previewChange(before.current, messages, tables);
    before.current = tables.length;
    const preview = usePreviewStore.getState();
    if (change.type) preview.setPreviewType(change.type);
    if (change.selectedTableId !== undefined) preview.setSelectedTableId(change.selectedTableId);
  }, [messages, tables]);
}

export default function ChatPage() {
  const navigate = useNavigate();
  const messages = useChatStore((s) => s.messages);
  const title = useChatStore((s) => s.chatTitle);
  const emoji = useChatStore((s) => s.chatEmoji);
  usePreviewSwitching();
  useAction("newChat", () => void newChatNow());

  const send = useCallback(
    (text: string) => void sendMessage(text, { goToAccount: () => void navigate("/account") }),
    [navigate],
  );
  // Stable, so a change of one message re-renders that message only (the rows are memoised).
  const generateTable = useCallback(() => send("Generate table"), [send]);
  const analyze = useCallback(() => usePreviewStore.getState().openSqlDialog(), []);

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="chat-page">
      <PageHeader
        crumbs={[
          "All Chats",
          <span key="t" className="flex min-w-0 items-center gap-1.5" data-testid="header-title">
            {emoji && <span>{emoji}</span>}
            <span className="truncate">{title}</span>
          </span>,
        ]}
        actions={<HeaderLinks />}
      />
      <div className="flex min-h-0 flex-1">
        <section className="chat-column flex min-h-0 flex-col" data-testid="conversation">
          <TitleLine onReset={resetConversation} />
          {/* A list of its own per conversation (keyed by its first message), which opens at its end. */}
          <MessageList
            key={messages[0]?.id ?? "empty"}
            messages={messages}
            onGenerateTable={generateTable}
            onAnalyze={analyze}
          />
          {messages.length === 1 && <ProviderSelector />}
          <ChatInput onSend={send} onStop={stopProcessing} />
        </section>
        <PreviewPanel />
      </div>
    </div>
  );
}
