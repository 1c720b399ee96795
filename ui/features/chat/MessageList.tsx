// The conversation: every message in order, scrolled to the end after every change. Only the rows near
// the viewport are rendered (a chat may hold thousands of messages); rows are measured as they render.
// Their heights are only estimated until then, so one jump to the end lands short: after a change the
// list stays pinned to its end while the rows there are measured, until the user scrolls it. A list
// starts at its end (the page gives each conversation a list of its own), so opening a long chat never
// renders the rows at its start only to scroll past them.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useCallback, useEffect, useRef } from "react";
import { MessageItem } from "./MessageItem";
import type { ChatMessage } from "./messages";

const ESTIMATED_ROW = 140;
const GAP = 16;

export function MessageList({ messages, onGenerateTable, onAnalyze }: {
  messages: ChatMessage[];
  onGenerateTable(): void;
  onAnalyze(): void;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const rows = useVirtualizer({
    count: messages.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ESTIMATED_ROW,
    getItemKey: (i) => messages[i]!.id,
    overscan: 6,
    gap: GAP,
    paddingStart: GAP,
    paddingEnd: GAP,
    // Past the end: the first render shows the last rows.
    initialOffset: Number.MAX_SAFE_INTEGER,
  });
  // Before the virtualiser reads the position, the new list is at its end.
  const attach = useCallback((el: HTMLDivElement | null) => {
    scroller.current = el;
    if (el) el.scrollTop = el.scrollHeight;
  }, []);
  const pinned = useRef(false);
  useEffect(() => {
    pinned.current = messages.length > 0;
  }, [messages]);
  // After every render (a change, or rows measured): to the end while pinned. Smoothly over a short
  // way; a long way at once, since a smooth pass would render every row it passes.
  useEffect(() => {
    const el = scroller.current;
    if (!el || !pinned.current) return;
    const distance = el.scrollHeight - el.clientHeight - el.scrollTop;
    if (distance > 1) el.scrollTo({ top: el.scrollHeight, behavior: distance <= el.clientHeight ? "smooth" : "auto" });
  });
  const release = () => {
    pinned.current = false;
  };
  if (messages.length === 0)
    return <div className="flex flex-1 items-center justify-center text-sm text-[var(--muted)]" data-testid="message-list">Start a conversation...</div>;
  return (
    <div
      ref={attach}
      className="message-scroller min-h-0 flex-1 overflow-y-auto overflow-x-hidden px-4"
      data-testid="message-list"
      onWheel={release}
      onTouchMove={release}
      onKeyDown={release}
      onPointerDown={release}
    >
      <div className="relative w-full" style={{ height: rows.getTotalSize() }}>
        {rows.getVirtualItems().map((row) => {
          const m = messages[row.index]!;
          return (
            <div
              key={row.key}
              data-index={row.index}
              ref={rows.measureElement}
              className="absolute left-0 top-0 w-full"
              style={{ transform: `translateY(${row.start}px)` }}
            >
              <MessageItem message={m} last={row.index === messages.length - 1} onGenerateTable={onGenerateTable} onAnalyze={onAnalyze} />
            </div>
          );
        })}
      </div>
    </div>
  );
}
