// The handlers attached to the declared actions, and which action a key press means where. The newest
// attachment of an action answers (a dialog over a page takes the key from the page); detaching gives it
// back to the one before.
import { useLayoutEffect, useRef } from "react";
import { ACTIONS, ACTION_IDS, type ActionDef, type ActionId, type DialogScope, type Place } from "./actions";
import { comboLabel, matchesCombo, platform, type KeyPress, type Platform } from "./keys";

type Handler = () => void;

const attached = new Map<ActionId, Handler[]>();

/** Attaches a handler to an action until the returned function is called. */
export function attachAction(id: ActionId, handler: Handler): () => void {
  const list = attached.get(id) ?? [];
  list.push(handler);
  attached.set(id, list);
  return () => {
    const current = attached.get(id) ?? [];
    const at = current.lastIndexOf(handler);
    if (at >= 0) current.splice(at, 1);
    if (current.length === 0) attached.delete(id);
  };
}

/** Runs an action as its key would; false when nothing handles it here. */
export function runAction(id: ActionId): boolean {
  const list = attached.get(id);
  const handler = list?.[list.length - 1];
  if (!handler) return false;
  handler();
  return true;
}

export function isAttached(id: ActionId): boolean {
  return attached.has(id);
}

function openDialog(): DialogScope | null {
  for (const id of attached.keys()) {
    const scope = (ACTIONS[id] as ActionDef).scope;
    if (typeof scope === "object" && "dialog" in scope) return scope.dialog;
  }
  return null;
}

/** A component's handler for an action, attached while it is mounted; the latest render's handler runs. */
export function useAction(id: ActionId, handler: Handler, enabled = true): void {
  const latest = useRef(handler);
  latest.current = handler;
  useLayoutEffect(() => {
    if (!enabled) return;
    return attachAction(id, () => latest.current());
  }, [id, enabled]);
}

export type Resolution = { id: ActionId; swallow: false } | { id: ActionId; swallow: true };

export interface Situation {
  place: Place;
  /** Focus is in a text field, a text box or a choice list. */
  inTextField: boolean;
  /** The dialog whose actions are attached, when one is open; "other" for any other modal dialog. */
  dialog?: DialogScope | "other" | null;
}

/** The action a key press means in a situation, or null. While a dialog is open, page actions rest. */
export function resolveKey(press: KeyPress, situation: Situation, on: Platform = platform): Resolution | null {
  for (const id of ACTION_IDS) {
    const action: ActionDef = ACTIONS[id];
    if (!matchesCombo(action.keys, press, on)) continue;
    if (situation.inTextField && !action.inTextFields) continue;
    const scope = action.scope;
    if (scope === "everywhere") return { id, swallow: false };
    if ("dialog" in scope) {
      if (situation.dialog === scope.dialog) return { id, swallow: false };
      continue;
    }
    if (situation.dialog) continue;
    if (scope.pages.includes(situation.place)) return { id, swallow: false };
    if (action.swallowOn?.includes(situation.place)) return { id, swallow: true };
  }
  return null;
}

/** Handles one key press: runs the action it means; its default is suppressed only when it did something. */
export function handleKey(event: KeyboardEvent, place: Place, inTextField: boolean): void {
  // A modal dialog without actions of its own (details, profile, a question) still rests the page's keys:
  // Ctrl+C there copies the text selected in it, not the page's rows.
  const modal = document.querySelector('[aria-modal="true"]') ? "other" : null;
  const found = resolveKey(event, { place, inTextField, dialog: openDialog() ?? modal });
  if (!found) return;
  if (found.swallow || runAction(found.id)) event.preventDefault();
}

/** The keys of an action as this platform writes them. */
export function keyLabel(id: ActionId, options: { compact?: boolean; on?: Platform } = {}): string {
  return comboLabel(ACTIONS[id].keys, options.on ?? platform, options.compact ?? false);
}
