// The input: a text box that grows from 40 to 136 pixels, Enter sends and Shift+Enter breaks the line
// (never while an input method is composing), the attach menu with its two dialogs, the attached file's
// chip with its quick actions, and send or stop.
import { FileText, ImageIcon, Paperclip, Send, Square, X } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { errorText } from "../../bridge/invoke";
import { openDialog } from "../../bridge/shell";
import { notify } from "../../widgets/notify";
import { Tip } from "../../widgets/Tip";
import { attachmentOf, type AttachmentType } from "./messages";
import { useChatStore } from "./useChatStore";

export const LINE_HEIGHT = 24;
export const MIN_HEIGHT = 40;
export const MAX_HEIGHT = 136;

/** The box's height for its content: 40 pixels, 24 more a line, at most five lines. */
export function inputHeight(scrollHeight: number): number {
  return Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, scrollHeight));
}

/** Whether this key press sends: Enter without Shift, and not while an input method composes. */
export function sendsOnKey(e: { key: string; shiftKey: boolean; isComposing?: boolean; keyCode?: number }): boolean {
  if (e.key !== "Enter" || e.shiftKey) return false;
  // keyCode 229 marks a key an input method took (some engines do not set isComposing on it).
  return !e.isComposing && e.keyCode !== 229;
}

const DIALOGS: Record<AttachmentType, { title: string; filter: { name: string; extensions: string[] } }> = {
  image: { title: "Select Image", filter: { name: "Images", extensions: ["png", "jpg", "jpeg", "webp"] } },
  pdf: { title: "Select PDF", filter: { name: "PDF Files", extensions: ["pdf"] } },
};

export async function pickAttachment(kind: AttachmentType): Promise<void> {
  try {
    const { title, filter } = DIALOGS[kind];
    const picked = await openDialog({ title, filters: [filter], multiple: false });
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (path) useChatStore.getState().setAttachment(attachmentOf(path));
  } catch (error) {
    notify.error("Failed to select file", { description: errorText(error) });
  }
}

const QUICK_ACTIONS = [
  { label: "Extract table data", text: (t: AttachmentType) => `Extract table data from this ${t}` },
  { label: "Summarize", text: (t: AttachmentType) => `Summarize this ${t}` },
  { label: "Analyze", text: (t: AttachmentType) => `Analyze this ${t}` },
];

export function ChatInput({ onSend, onStop }: { onSend(text: string): void; onStop(): void }) {
  const [text, setText] = useState("");
  const [menuOpen, setMenuOpen] = useState(false);
  const box = useRef<HTMLTextAreaElement>(null);
  const isProcessing = useChatStore((s) => s.isProcessing);
  const attachment = useChatStore((s) => s.attachment);
  const pendingMessage = useChatStore((s) => s.pendingMessage);

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    el.style.height = `${MIN_HEIGHT}px`;
    // Border-box: 7 pixels of padding and a 1-pixel border each side around 24-pixel lines.
    el.style.height = `${inputHeight(el.scrollHeight + 2)}px`;
  }, [text]);

  // A pending message (the tips and quick starts) goes into the box and is sent a moment later. The
  // timer outlives the change that clears the pending text; only leaving the page cancels it.
  const pendingTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (pendingTimer.current && clearTimeout(pendingTimer.current)), []);
  useEffect(() => {
    if (!pendingMessage || isProcessing) return;
    setText(pendingMessage);
    useChatStore.getState().setPendingMessage(null);
    pendingTimer.current = setTimeout(() => {
      pendingTimer.current = null;
      onSend(pendingMessage);
      setText("");
    }, 100);
  }, [pendingMessage, isProcessing, onSend]);

  const send = (value: string) => {
    if (isProcessing || value.trim().length === 0) return;
    onSend(value);
    setText("");
  };
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.shiftKey) return;
    e.preventDefault();
    if (sendsOnKey({ key: e.key, shiftKey: e.shiftKey, isComposing: e.nativeEvent.isComposing, keyCode: e.nativeEvent.keyCode })) send(text);
  };
  const empty = text.trim().length === 0;

  return (
    <div className="shrink-0 border-t border-[var(--line)] p-3" data-testid="chat-input">
      {attachment && (
        <div className="mb-2 space-y-2 text-xs">
          <div>
            <p className="mb-1 font-medium text-[var(--muted)]">Selected File</p>
            <span className="file-chip" data-testid="file-chip">
              {attachment.type === "pdf" ? <FileText size={14} aria-hidden /> : <ImageIcon size={14} aria-hidden />}
              <span className="max-w-[200px] truncate" title={attachment.name}>{attachment.name}</span>
              <button aria-label="Remove file" className="icon-btn p-0.5" onClick={() => useChatStore.getState().setAttachment(null)}>
                <X size={12} aria-hidden />
              </button>
            </span>
          </div>
          <div>
            <p className="mb-1 font-medium text-[var(--muted)]">Quick Actions</p>
            <div className="flex flex-wrap gap-1.5">
              {QUICK_ACTIONS.map((a) => (
                <button key={a.label} className="btn-secondary py-1 text-xs" disabled={isProcessing} onClick={() => send(a.text(attachment.type))}>
                  {a.label}
                </button>
              ))}
            </div>
          </div>
        </div>
      )}
      <div className="flex items-end gap-2">
        <div className="relative">
          <Tip title="Upload file" side="bottom">
            <button aria-label="Upload file" aria-haspopup="menu" aria-expanded={menuOpen} className="icon-btn h-10 w-10" onClick={() => setMenuOpen((o) => !o)}>
              <Paperclip size={18} aria-hidden />
            </button>
          </Tip>
          {menuOpen && (
            <div role="menu" className="menu absolute bottom-11 left-0 z-30 w-36" onMouseLeave={() => setMenuOpen(false)}>
              {(["image", "pdf"] as const).map((kind) => (
                <button
                  key={kind}
                  role="menuitem"
                  className="list-row"
                  onClick={() => {
                    setMenuOpen(false);
                    void pickAttachment(kind);
                  }}
                >
                  {kind === "pdf" ? <FileText size={15} aria-hidden /> : <ImageIcon size={15} aria-hidden />}
                  {kind === "pdf" ? "PDF" : "Image"}
                </button>
              ))}
            </div>
          )}
        </div>
        <textarea
          ref={box}
          rows={1}
          value={text}
          disabled={isProcessing}
          placeholder="Type your message..."
          aria-label="Message"
          className="chat-textbox field min-w-0 flex-1 resize-none"
          style={{ lineHeight: `${LINE_HEIGHT}px`, height: MIN_HEIGHT, maxHeight: MAX_HEIGHT, paddingTop: 7, paddingBottom: 7, boxSizing: "border-box" }}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
        />
        {isProcessing ? (
          <Tip title="Stop processing" side="bottom">
            <button aria-label="Stop processing" className="btn-secondary h-10 w-10 justify-center p-0" onClick={onStop}>
              <Square size={15} aria-hidden />
            </button>
          </Tip>
        ) : (
          <Tip title={empty ? "Message requires text" : "Send message"} side="bottom">
            <button aria-label="Send message" className="btn-primary h-10 w-10 justify-center p-0" disabled={empty} onClick={() => send(text)}>
              <Send size={15} aria-hidden />
            </button>
          </Tip>
        )}
      </div>
    </div>
  );
}
