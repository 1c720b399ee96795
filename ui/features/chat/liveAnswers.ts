// The answers of a chat's runs: those still going, and those just ended whose store write may not be in
// what a load of the chat reads yet. Opening a chat shows them at its end. Tracked per answer id, so
// two runs in one chat (a send after Stop) keep their own answers, and the chat counts as running (its
// browser panel busy) until the last of them ends, in whatever order they end.
import type { ChatMessage } from "./messages";
import { chatKey, useBrowserStore } from "./useBrowserStore";

const answers = new Map<string, Map<string, ChatMessage>>();
/** How long an ended run's answer is still added to a load after its store write settled. */
const SETTLED_GRACE_MS = 5000;

function syncRunning(chatId: string): void {
  const now = [...(answers.get(chatId)?.values() ?? [])].some((m) => m.running === true);
  // Set on a change only: a progress report must not make the browser panel render again.
  if (!!useBrowserStore.getState().running[chatKey(chatId)] !== now) useBrowserStore.getState().setRunning(chatId, now);
}

function forget(chatId: string, id: string): void {
  const known = answers.get(chatId);
  if (!known) return;
  known.delete(id);
  if (known.size === 0) answers.delete(chatId);
  syncRunning(chatId);
}

/** A run's answer as it stands (the placeholder, then each progress report). */
export function showLive(chatId: string, message: ChatMessage): void {
  let known = answers.get(chatId);
  if (!known) answers.set(chatId, (known = new Map()));
  known.set(message.id, message);
  syncRunning(chatId);
}

/**
 * A run ended: its answer `id` gives way to `final` (the answer, or an error message under its own id),
 * kept for loads until `written` (its store write) has settled and a short while after.
 */
export function endLive(chatId: string, id: string | null, final: ChatMessage, written: Promise<unknown>): void {
  if (id) answers.get(chatId)?.delete(id);
  showLive(chatId, final);
  void written.finally(() => setTimeout(() => forget(chatId, final.id), SETTLED_GRACE_MS));
}

/** The chat's messages as loaded, with the answers of its runs that the load did not read, at the end. */
export function withLiveAnswers(chatId: string, loaded: ChatMessage[]): ChatMessage[] {
  const read = new Set(loaded.map((m) => m.id));
  return [...loaded, ...[...(answers.get(chatId)?.values() ?? [])].filter((m) => !read.has(m.id))];
}
