// The "Web" tab: the address bar and a region over which the host lays the chat's browser view, kept
// there while the region or the window changes and hidden again when the panel goes.
import { Globe, LoaderCircle } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { change_theme_of, useOverlayOverRegion } from "./browserPanelSupport";
import { errorText } from "../../bridge/invoke";
import { listen } from "../../bridge/events";
import { mainContentOrigin, MAIN_WINDOW_MOVED, showWindow } from "../../bridge/shell";
import { resolvedTheme, useThemeStore } from "../../state/useThemeStore";
import { usePreviewStore } from "../../state/usePreviewStore";
import { chatKey, useBrowserStore } from "./useBrowserStore";
import { originOfMove, placements, sameBounds, viewBounds, type Bounds, type ContentOrigin } from "./placement";
import { useChatStore } from "./useChatStore";

/** Views placed at least once this run: only these may be shown before placing (a fresh one would pop up). */
const placedOnce = new Set<string>();

export type PanelState =
  | { kind: "idle"; url: string }
  | { kind: "waiting" }
  | { kind: "loading" }
  | { kind: "error"; message: string }
  | { kind: "placed"; url: string };

export function panelState(running: boolean, url: string, loading: boolean, error: string | null): PanelState {
  if (error) return { kind: "error", message: error };
  if (!running) return { kind: "idle", url };
  if (!url) return { kind: "waiting" };
  if (loading) return { kind: "loading" };
  return { kind: "placed", url };
}

export function BrowserPanel() {
  const chatId = useChatStore((s) => s.currentChatId);
  const key = chatKey(chatId);
  const label = useBrowserStore((s) => s.labels[key]) ?? `webview-${key}`;
  const url = useBrowserStore((s) => s.urls[key] ?? "");
  const exists = useBrowserStore((s) => !!s.exists[key]);
  const running = useBrowserStore((s) => !!s.running[key]);
  const theme = resolvedTheme(useThemeStore((s) => s.theme));
  const region = useRef<HTMLDivElement>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const covered = useOverlayOverRegion(region);

  useEffect(() => {
    useBrowserStore.getState().getWebviewLabel(chatId);
    setError(null);
    if (!exists || covered) {
      setLoading(false);
      return;
    }
    let gone = false;
    let shown = false;
    const timers: ReturnType<typeof setTimeout>[] = [];
    const later = (ms: number) => new Promise<void>((r) => timers.push(setTimeout(r, ms)));
    const unlisteners: (() => void)[] = [];

    // The main window's content origin is asked once, then kept from the host's moved events, so a
    // resize places the view without another round trip through a main thread busy laying out.
    let origin: ContentOrigin | null = null;
    let requested: Bounds | null = null;
    // Of overlapping calls (a resize sends many) only the newest goes on after its wait for the origin.
    let newest = 0;
    const place = async (what: string) => {
      const el = region.current;
      if (!el || gone) return;
      const call = ++newest;
      const rect = el.getBoundingClientRect();
      if (rect.width < 1 || rect.height < 1) {
        // Nothing to cover: the view stays hidden.
        shown = false;
        requested = null;
        usePreviewStore.setState({ browserViewShown: false });
        await placements.request(label, null).catch(() => undefined);
        return;
      }
      if (!origin) {
        const asked = await mainContentOrigin();
        origin ??= asked; // a moved event meanwhile carries the newer origin
      }
      const bounds = viewBounds(origin, rect);
      if (gone || call !== newest) return;
      // The view is a window of its own: at the bounds it has or is being given, there is nothing to move.
      if (shown && sameBounds(bounds, requested)) return;
      requested = bounds;
      await placements.request(label, bounds).catch((e) => {
        requested = null;
        console.error(what, e);
        throw e;
      });
      placedOnce.add(label);
      // The bounds the view has now (placements are made in order), for whoever watches the placement
      // (the chat screen's benchmark).
      el.dataset.placed = `${bounds.x},${bounds.y},${bounds.width},${bounds.height}`;
      // Placing does not show: a view is created hidden and shown once it covers the region (unless a
      // newer call, a hide say, came meanwhile).
      if (!shown && !gone && call === newest) {
        shown = true;
        usePreviewStore.setState({ browserViewShown: true });
        await showWindow(label).catch((e) => console.error(`Failed to activate webview '${label}':`, e));
      }
    };

    void (async () => {
      await later(100);
      if (gone) return;
      if (placedOnce.has(label)) {
        shown = true;
        usePreviewStore.setState({ browserViewShown: true });
        await showWindow(label).catch((e) => console.error(`Failed to activate webview '${label}':`, e));
      }
      setLoading(true);
      await later(50);
      if (gone) return;
      try {
        await change_theme_of(label, theme, "Failed to set webview theme:");
        await place(`Failed to show webview '${label}':`);
        if (!gone) setLoading(false);
      } catch (e) {
        console.error("Failed to show webview:", e);
        if (!gone) {
          setLoading(false);
          setError(errorText(e) || "Failed to show webview");
        }
        return;
      }
      if (gone) return;
      const again = () => void place("Failed to update webview position:").catch(() => undefined);
      const observer = new ResizeObserver(again);
      if (region.current) observer.observe(region.current);
      window.addEventListener("resize", again);
      unlisteners.push(() => observer.disconnect(), () => window.removeEventListener("resize", again));
      listen(MAIN_WINDOW_MOVED, (e) => {
        origin = originOfMove(e.payload);
        again();
      }).then(
        (off) => {
          if (gone) return off();
          unlisteners.push(off);
          // A move before the listener was live went unseen: ask for the origin once more.
          origin = null;
          again();
        },
        () => undefined,
      );
    })();

    return () => {
      gone = true;
      timers.forEach(clearTimeout);
      unlisteners.forEach((off) => off());
      placements.cancel(label);
      usePreviewStore.setState({ browserViewShown: false });
      // Behind a placement still in flight, so that one cannot show the view again.
      placements.request(label, null).catch((e) => console.error(`Failed to hibernate webview '${label}':`, e));
    };
    // The theme is passed on separately while shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [label, exists, covered]);

  // Theme changes while shown (placing passes the theme of the moment itself).
  const shownTheme = useRef(theme);
  useEffect(() => {
    if (shownTheme.current === theme) return;
    shownTheme.current = theme;
    if (exists) void change_theme_of(label, theme, "Failed to change webview theme:");
  }, [theme, label, exists]);

  const state = panelState(running, url, loading, error);
  return (
    <div className="flex min-h-0 flex-1 flex-col" data-testid="browser-panel" data-state={state.kind}>
      <div className="flex shrink-0 items-center gap-2 border-b border-[var(--line)] px-3 py-2">
        <Globe size={15} aria-hidden className="text-[var(--muted)]" />
        <input readOnly aria-label="Address" value={url} title={url} className="field min-w-0 flex-1 py-1 text-xs" />
      </div>
      <div ref={region} className="relative min-h-0 flex-1" data-testid="browser-region">
        {state.kind === "waiting" || state.kind === "loading" ? (
          <div className="flex h-full flex-col items-center justify-center gap-2 text-sm text-[var(--muted)]">
            <LoaderCircle className="animate-spin text-[var(--accent)]" aria-hidden />
            {state.kind === "waiting" ? "Waiting for URL..." : "Loading webview..."}
          </div>
        ) : state.kind === "error" ? (
          <div className="flex h-full items-center justify-center p-6">
            <div className="card max-w-sm text-sm" role="alert">
              <p className="font-medium">Web Preview Error</p>
              <p className="mt-1 break-words text-[var(--muted)]">{state.message}</p>
            </div>
          </div>
        ) : (
          <div className="flex h-full items-center justify-center p-6">
            <div className="card max-w-sm text-center text-sm">
              <p className="font-medium">Webview content</p>
              <p className="mt-1 break-all text-[var(--muted)]">{state.url || "Browser agent not running"}</p>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
