// The conversation: every message in order, scrolled smoothly to the end after every change.
import { useEffect, useRef } from "react";
import { MessageItem } from "./MessageItem";
import type { ChatMessage } from "./messages";

export function MessageList({ messages, onGenerateTable, onAnalyze }: {
  messages: ChatMessage[];
  onGenerateTable(): void;
  onAnalyze(): void;
}) {
  const end = useRef<HTMLDivElement>(null);
  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: "smooth", block: "end" });
  }, [messages]);
  if (messages.length === 0)
    return <div className="flex flex-1 items-center justify-center text-sm text-[var(--muted)]" data-testid="message-list">Start a conversation...</div>;
  return (
    <div className="min-h-0 flex-1 space-y-4 overflow-y-auto overflow-x-hidden px-4 py-4" data-testid="message-list">
      {messages.map((m, i) => (
        <MessageItem key={m.id} message={m} last={i === messages.length - 1} onGenerateTable={onGenerateTable} onAnalyze={onAnalyze} />
      ))}
      <div ref={end} />
    </div>
  );
}
