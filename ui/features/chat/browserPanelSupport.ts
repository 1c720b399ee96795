// Helpers of the browser panel: the view's theme, and whether a page dialog or menu lies over the
// region (the native view would cover it, so the view is hidden meanwhile).
import { useEffect, useState, type RefObject } from "react";
import { command } from "../../bridge/commands";

export async function change_theme_of(label: string, theme: string, failure: string): Promise<void> {
  try {
    await command("change_webview_theme", { label, theme: theme === "dark" ? "dark" : "light" });
  } catch (error) {
    console.error(failure, error);
  }
}

const OVERLAYS = '[role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"], [data-overlay]';

function overlaps(a: DOMRect, b: DOMRect): boolean {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

export function overlayOver(region: Element | null): boolean {
  if (!region) return false;
  const r = region.getBoundingClientRect();
  for (const el of document.querySelectorAll(OVERLAYS)) {
    if (region.contains(el)) continue;
    if (overlaps(el.getBoundingClientRect(), r)) return true;
  }
  return false;
}

export function useOverlayOverRegion(region: RefObject<HTMLElement | null>): boolean {
  const [covered, setCovered] = useState(false);
  useEffect(() => {
    const check = () => setCovered(overlayOver(region.current));
    const observer = new MutationObserver(check);
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["role", "data-state"] });
    check();
    return () => observer.disconnect();
  }, [region]);
  return covered;
}
