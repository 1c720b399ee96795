// One message: avatar, Markdown body, reasoning steps, the time and copy row, and the follow-ups.
import { Check, Copy, Database, Table2, UserRound } from "lucide-react";
import { memo, useEffect, useRef, useState } from "react";
import { getProviderInfo } from "../../agents/catalog";
import { writeClipboardText } from "../../bridge/shell";
import { Tip } from "../../widgets/Tip";
import { Markdown } from "./Markdown";
import { displayText, type ChatMessage } from "./messages";
import { ProviderIcon } from "./ProviderIcon";

export const STEP_LIMIT = 400;

// The markers around page content are for the model; the reader sees the content alone. Inside a
// step they may stand in a JSON text, where the line break beside them is written "\n".
const MARKERS = /<<<UNTRUSTED_CONTENT nonce=[0-9a-f]+>>>(?:\\n|\n)?|(?:\\n|\n)?<<<END_UNTRUSTED_CONTENT nonce=[0-9a-f]+>>>/g;

/** A step as shown: without the page-content markers, its first 400 characters, then "..." when longer. */
export function stepPreview(step: string): string {
  const shown = step.replace(MARKERS, "");
  return shown.length > STEP_LIMIT ? shown.slice(0, STEP_LIMIT) + "..." : shown;
}

export type FollowUp = "generate" | "analyze" | null;

/** The follow-up under the last assistant message, from the tools its run called. */
export function followUpOf(message: ChatMessage): FollowUp {
  const tools = message.toolsCalled ?? [];
  if (message.isUser || tools.length === 0) return null;
  if (tools.includes("generate_table") || tools.includes("extract_table")) return "analyze";
  if (tools.includes("evaluate")) return "generate";
  return null;
}

function ReasoningSteps({ steps }: { steps: string[] }) {
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = list.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [steps.length]);
  return (
    <div className="mt-2 rounded-lg border border-[var(--line)] bg-[var(--panel)] text-xs" data-testid="reasoning-steps">
      <p className="border-b border-[var(--line)] px-3 py-1.5 font-medium text-[var(--muted)]">Reasoning Steps ({steps.length})</p>
      <div ref={list} className="max-h-[400px] space-y-1.5 overflow-y-auto px-3 py-2">
        {steps.map((step, i) => (
          <div key={i} className="flex gap-2">
            <span className="shrink-0 text-[var(--faint)]">{i + 1}.</span>
            <div className="min-w-0 break-words">
              <Markdown text={stepPreview(step)} variant="step" />
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}

function ProviderAvatar({ provider }: { provider?: string | null }) {
  const info = getProviderInfo(provider);
  return (
    <Tip title={info?.name ?? "AI Assistant"}>
      <span className="avatar avatar-ai" aria-label={info?.name ?? "AI Assistant"} data-provider={info?.id ?? ""}>
        <ProviderIcon icon={info?.icon} size={15} />
      </span>
    </Tip>
  );
}

function CopyButton({ text }: { text: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <Tip title={copied ? "Copied!" : "Copy message"} side="bottom">
      <button
        aria-label="Copy message"
        className="icon-btn p-1"
        onClick={() =>
          writeClipboardText(text).then(
            () => setCopied(true),
            (error) => console.error("Failed to copy text:", error),
          )
        }
      >
        {copied ? <Check size={13} aria-hidden /> : <Copy size={13} aria-hidden />}
      </button>
    </Tip>
  );
}

export const MessageItem = memo(function MessageItem({ message, last, onGenerateTable, onAnalyze }: {
  message: ChatMessage;
  last: boolean;
  onGenerateTable(): void;
  onAnalyze(): void;
}) {
  const user = message.isUser;
  const steps = message.type === "reasoning" ? message.reasoningSteps ?? [] : [];
  const followUp = last ? followUpOf(message) : null;
  return (
    <div className={`group flex gap-2 ${user ? "flex-row-reverse" : ""}`} data-testid="message" data-user={user} data-type={message.type}>
      {user ? (
        <span className="avatar avatar-user" aria-label="You"><UserRound size={15} aria-hidden /></span>
      ) : (
        <ProviderAvatar provider={message.provider} />
      )}
      <div className={`flex min-w-0 max-w-[80%] flex-col ${user ? "items-end" : "items-start"}`}>
        <div className={`bubble ${user ? "bubble-user" : "bubble-ai"}`} data-testid="message-body">
          {message.running && steps.length === 0 ? <p className="processing">{message.content}</p> : <Markdown text={displayText(message)} />}
          {steps.length > 0 && <ReasoningSteps steps={steps} />}
        </div>
        <div className={`mt-1 flex items-center gap-1 text-[11px] text-[var(--faint)] ${last ? "" : "invisible group-hover:visible"}`} data-testid="message-meta">
          <span>{message.timestamp}</span>
          <CopyButton text={message.content} />
        </div>
        {followUp === "generate" && (
          <button className="btn-secondary mt-1 py-1 text-xs" onClick={onGenerateTable}>
            <Table2 size={13} aria-hidden />
            Generate Table
          </button>
        )}
        {followUp === "analyze" && (
          <button className="btn-secondary mt-1 py-1 text-xs" onClick={onAnalyze}>
            <Database size={13} aria-hidden />
            Analyze with SQL
          </button>
        )}
      </div>
    </div>
  );
});
