// The chat's messages as the screen holds them, and the pure rules around them: times, the welcome
// message, the history handed to a run, attachments and their media types.
import type { AgentTurn } from "../../agents/conversation";
import type { Cell } from "../../store/types";

export type MessageType = "text" | "reasoning" | "text_file";

export interface ChatMessage {
  /** The store id (or, for the welcome message, a local one). */
  id: string;
  type: MessageType;
  content: string;
  isUser: boolean;
  timestamp: string;
  reasoningSteps?: string[] | null;
  provider?: string | null;
  model_name?: string | null;
  /** In memory only: never stored, never persisted. */
  toolsCalled?: string[];
  reasoningProgress?: number | null;
  /** The answer of a run still going: shown, but left out of history, store and snapshot. */
  running?: boolean;
}

export interface ChatTableRecord {
  id: string;
  name: string;
  columns: string[];
  rows: Cell[][];
  htmlContent?: string;
  createdAt: number;
}

export type AttachmentType = "image" | "pdf";

export interface Attachment {
  path: string;
  name: string;
  type: AttachmentType;
}

export const UNTITLED = "Untitled Chat";
export const WELCOME_ID = "welcome";

/** Local time of day, two-digit hour and minute, no seconds. */
export function timeOfDay(at: Date = new Date()): string {
  return at.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
}

export const WELCOME_TEXT = [
  "Hello! 👋 I'm your AI assistant, ready to help you work with data.",
  "",
  "**What can I help you with?**",
  "",
  "- Web scraping",
  "- Data parsing",
  "- Table extraction",
  "",
  "| Feature | Status |",
  "|---------|--------|",
  "| Web scraping | ✅ Ready |",
  "| Table parsing | ✅ Ready |",
  "| PDF parsing | ✅ Ready |",
  "| Image parsing | ✅ Ready |",
  "| JSON, XLS reading | 🚧 Coming soon |",
].join("\n");

const pageLoadedAt = timeOfDay();

export function welcomeMessage(): ChatMessage {
  return { id: WELCOME_ID, type: "text", content: WELCOME_TEXT, isUser: false, timestamp: pageLoadedAt };
}

/** The file name: the last segment of the path at "/" or "\"; "file" when empty. */
export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || "file";
}

function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

export function attachmentOf(path: string): Attachment {
  const name = fileNameOf(path);
  return { path, name, type: extensionOf(name) === "pdf" ? "pdf" : "image" };
}

const MEDIA_TYPES: Record<string, string> = {
  pdf: "application/pdf",
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  webp: "image/webp",
};

/** The media type by extension, whatever its case (IMG_1.JPG is image/jpeg). */
export function mediaTypeOf(name: string): string {
  return MEDIA_TYPES[extensionOf(name)] ?? "application/octet-stream";
}

/** Larger files are refused before reading (the whole file goes into one request). */
export const MAX_ATTACHMENT_BYTES = 50 * 1024 * 1024;

export interface TextFileContent {
  text: string;
  files: { filepath: string; filename: string; fileType: AttachmentType }[];
}

export function textFileContent(text: string, file: Attachment): string {
  const content: TextFileContent = { text, files: [{ filepath: file.path, filename: file.name, fileType: file.type }] };
  return JSON.stringify(content);
}

/** A "text_file" message's content when it is such JSON, else null (shown as it is). */
export function parseTextFile(content: string): TextFileContent | null {
  try {
    const v = JSON.parse(content) as unknown;
    if (v === null || typeof v !== "object" || typeof (v as TextFileContent).text !== "string" || !Array.isArray((v as TextFileContent).files))
      return null;
    const files = (v as TextFileContent).files.filter((f) => f && typeof f.filename === "string");
    return { text: (v as TextFileContent).text, files };
  } catch {
    return null;
  }
}

/** What a message body shows: a "text_file" as its text and one numbered line per file. */
export function displayText(message: ChatMessage): string {
  if (message.type !== "text_file") return message.content;
  const parsed = parseTextFile(message.content);
  if (!parsed) return message.content;
  return [parsed.text, ...parsed.files.map((f, i) => `${i + 1}. ${f.filename}`)].join("\n");
}

/** The turns before a new send: text with content, reasoning with steps; never a run still going. */
export function buildHistory(messages: ChatMessage[]): AgentTurn[] {
  const turns: AgentTurn[] = [];
  for (const m of messages) {
    if (m.running) continue;
    const keep = (m.type === "text" && m.content.length > 0) || (m.type === "reasoning" && (m.reasoningSteps?.length ?? 0) > 0);
    if (!keep) continue;
    turns.push({ role: m.isUser ? "user" : "assistant", content: m.content, reasoningSteps: m.reasoningSteps ?? null });
  }
  return turns;
}

/** The new user turn with a file: the typed text, the file name, its bytes (base64) with their media type. */
export function fileTurn(text: string, file: Attachment, base64: string): AgentTurn {
  return {
    role: "user",
    content: [
      { type: "text", text },
      { type: "text", text: `Filename: ${file.name}` },
      { type: "file", data: base64, mediaType: mediaTypeOf(file.name) },
    ],
  };
}
