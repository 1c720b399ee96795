// A page load (start or reload) finds no browser panel on screen: any view still shown from before the
// reload is hidden, so it cannot float over whatever page comes up.
import { hideWebview, listWebviews } from "../bridge/shell";
import { registerStartupTask } from "./startup";

export async function hideAllBrowserViews(): Promise<void> {
  const views = await listWebviews().catch(() => []);
  await Promise.all(views.map((v) => hideWebview(v.label).catch((e) => console.error(`Failed to hibernate webview '${v.label}':`, e))));
}

registerStartupTask("hide-browser-views", () => hideAllBrowserViews());
