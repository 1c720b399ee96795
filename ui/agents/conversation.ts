// The working conversation of a run: prepared from the chat history, and read back for the content
// the table tools work on.
import type { ModelMessage, ToolResultPart } from "ai";

export const CARRY_MARKER = "Extracted Data from Last Tool Result:";

/** A file part's data: its bytes, or their base64 text. */
export type TurnContent = string | ({ type: "text"; text: string } | { type: "file"; data: Uint8Array | string; mediaType: string })[];

export interface AgentTurn {
  role: "user" | "assistant";
  content: TurnContent;
  reasoningSteps?: string[] | null;
}

// The JSON after the first "Result:" of an answer's last step, when there is valid JSON there.
function carriedData(steps: string[] | null | undefined): unknown | undefined {
  const last = steps?.at(-1);
  if (!last || !last.includes("Result:")) return undefined;
  const after = last.slice(last.indexOf("Result:") + "Result:".length);
  const next = after.indexOf("Result:");
  const text = (next === -1 ? after : after.slice(0, next)).trim();
  try {
    return JSON.parse(text);
  } catch {
    // A step whose text merely mentions "Result:" carries nothing, rather than breaking every later
    // request of the chat.
    return undefined;
  }
}

// A file's bytes go to the toolkit marked as inline data: a bare text it would first try to read as a
// URL, a scan of the whole text (about a third of a second for a 10 MB attachment).
function asModelContent(content: TurnContent) {
  if (typeof content === "string") return content;
  return content.map((part) => (part.type === "file" ? { ...part, data: { type: "data" as const, data: part.data } } : part));
}

export function prepareConversation(history: AgentTurn[]): ModelMessage[] {
  return history.map((turn) => {
    const data = carriedData(turn.reasoningSteps);
    let content: TurnContent = turn.content;
    if (data !== undefined && typeof content === "string")
      content = `${content}\n ${CARRY_MARKER} ${JSON.stringify(data, null, 2)}`;
    return { role: turn.role, content: asModelContent(content) } as ModelMessage;
  });
}

export type SourceName = "last_user_message" | "last_tool_content" | "evaluate_result";

function outputText(output: ToolResultPart["output"]): string {
  if (output.type === "text") return output.value;
  if (output.type === "json") return JSON.stringify(output.value, null, 2);
  return JSON.stringify(output, null, 2);
}

/** The content the table tools work on, read from the conversation as it stands now. */
export function findSourceContent(conversation: ModelMessage[], source: SourceName): string {
  if (source === "last_user_message") {
    for (let i = conversation.length - 1; i >= 0; i--) {
      const m = conversation[i]!;
      if (m.role === "user") return typeof m.content === "string" ? m.content : "";
    }
    return "";
  }
  for (let i = conversation.length - 1; i >= 0; i--) {
    const m = conversation[i]!;
    if (m.role === "assistant" && typeof m.content === "string" && m.content.includes(CARRY_MARKER))
      return m.content.slice(m.content.indexOf(CARRY_MARKER) + CARRY_MARKER.length).trim();
    if (m.role === "tool") {
      const last = m.content.at(-1);
      if (last && last.type === "tool-result" && last.toolName === "evaluate") return outputText(last.output);
    }
  }
  return "";
}
