// Laying a chat's browser view over the panel's region. The view is a separate native window, so its
// bounds are screen positions: the main window's content origin plus the region's offsets in the page.
// One placement per label is in flight at a time and later requests are coalesced to the latest bounds,
// so answers that come back out of order can never leave the view at stale bounds. Hiding goes through
// the same queue (bounds null), so a placement still in flight cannot show the view after it was hidden.
import { command } from "../../bridge/commands";

export interface Bounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const sameBounds = (a: Bounds | null, b: Bounds | null) =>
  !!a && !!b && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;

/** Where the main window's web content starts on the screen, in physical pixels, and its scale factor. */
export interface ContentOrigin {
  x: number;
  y: number;
  scale: number;
}

export interface Region {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * The content origin a "main-window-moved" event carries (logical pixels and the scale factor), in the
 * form `window:content_origin` answers; null for a payload without one.
 */
export function originOfMove(payload: unknown): ContentOrigin | null {
  const p = payload as Partial<Record<"x" | "y" | "scale", unknown>> | null;
  if (!p || typeof p.x !== "number" || typeof p.y !== "number" || typeof p.scale !== "number" || p.scale <= 0) return null;
  return { x: p.x * p.scale, y: p.y * p.scale, scale: p.scale };
}

/**
 * The view's bounds in logical screen pixels. The origin is the content's own (below any title bar), and
 * a view window has no title bar of its own, so no vertical offset is added.
 */
export function viewBounds(origin: ContentOrigin, region: Region): Bounds {
  const scale = origin.scale > 0 ? origin.scale : 1;
  return {
    x: Math.round(origin.x / scale + region.left),
    y: Math.round(origin.y / scale + region.top),
    width: Math.round(region.width),
    height: Math.round(region.height),
  };
}

/** Places the view at `bounds`, or hides it for null. */
export type Place = (label: string, bounds: Bounds | null) => Promise<unknown>;

export class PlacementQueue {
  private busy = new Set<string>();
  private latest = new Map<string, { bounds: Bounds | null; waiters: { resolve(): void; reject(e: unknown): void }[] }>();

  constructor(
    private readonly place: Place = (label, b) => (b ? command("show_webview", { label, ...b }) : command("hide_webview", { label })),
  ) {}

  /** Places the view (hides it for null); settles when this request, or a later one that replaced it, is done. */
  request(label: string, bounds: Bounds | null): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      const pending = this.latest.get(label);
      if (pending) {
        pending.bounds = bounds;
        pending.waiters.push({ resolve, reject });
      } else {
        this.latest.set(label, { bounds, waiters: [{ resolve, reject }] });
      }
      if (!this.busy.has(label)) void this.drain(label);
    });
  }

  /** Drops requests not yet sent (the panel went away); their promises settle as done. */
  cancel(label: string): void {
    const pending = this.latest.get(label);
    this.latest.delete(label);
    pending?.waiters.forEach((w) => w.resolve());
  }

  private async drain(label: string): Promise<void> {
    this.busy.add(label);
    try {
      for (let next = this.latest.get(label); next; next = this.latest.get(label)) {
        this.latest.delete(label);
        try {
          await this.place(label, next.bounds);
          next.waiters.forEach((w) => w.resolve());
        } catch (error) {
          next.waiters.forEach((w) => w.reject(error));
        }
      }
    } finally {
      this.busy.delete(label);
    }
  }
}

export const placements = new PlacementQueue();
