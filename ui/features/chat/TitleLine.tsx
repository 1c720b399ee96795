// The chat's title over the conversation: a double-click edits it (Enter or leaving saves, Escape
// restores); the reset button starts a fresh conversation.
import { RotateCcw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Tip } from "../../widgets/Tip";
import { UNTITLED } from "./messages";
import { useChatStore } from "./useChatStore";

/** The title to save from the field: blank becomes "Untitled Chat"; null when nothing changed. */
export function editedTitle(old: string, typed: string): string | null {
  const title = typed.trim().length === 0 ? UNTITLED : typed;
  return title === old ? null : title;
}

export function TitleLine({ onReset }: { onReset(): void }) {
  const title = useChatStore((s) => s.chatTitle);
  const emoji = useChatStore((s) => s.chatEmoji);
  const isProcessing = useChatStore((s) => s.isProcessing);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(title);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (editing) field.current?.select();
  }, [editing]);

  const save = () => {
    if (!editing) return;
    setEditing(false);
    const next = editedTitle(title, draft);
    if (next !== null) useChatStore.getState().setChatTitle(next);
  };

  return (
    <div className="flex h-11 shrink-0 items-center gap-2 border-b border-[var(--line)] px-4" data-testid="title-line">
      {emoji && <span className="emoji">{emoji}</span>}
      {editing ? (
        <input
          ref={field}
          aria-label="Chat title"
          className="field min-w-0 flex-1 py-0.5 text-sm font-medium"
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
          onBlur={save}
          onKeyDown={(e) => {
            if (e.key === "Enter") save();
            if (e.key === "Escape") {
              setDraft(title);
              setEditing(false);
            }
          }}
        />
      ) : (
        <Tip title="Double-click to edit" side="bottom">
          <h1
            className={`truncate text-sm font-semibold ${isProcessing ? "opacity-50" : "cursor-text"}`}
            data-testid="chat-title"
            onDoubleClick={() => {
              if (isProcessing) return;
              setDraft(title);
              setEditing(true);
            }}
          >
            {title}
          </h1>
        </Tip>
      )}
      <div className="ml-auto">
        <Tip title="Reset chat" action="newChat" side="bottom">
          <button aria-label="Reset chat" className="icon-btn" disabled={isProcessing} onClick={onReset}>
            <RotateCcw size={15} aria-hidden />
          </button>
        </Tip>
      </div>
    </div>
  );
}
