// The shell's facilities as typed functions: dialogs, files, paths, clipboard, opener, deep links,
// browser views, application and system facts, updates and restart.
import { command, type WebviewInfo } from "./commands";
import { invoke } from "./invoke";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
  title?: string;
}

/** One path, a list of paths (multiple) or null when the user cancelled. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke("dialog:open", { ...options });
}

export function saveDialog(options: Omit<OpenDialogOptions, "multiple" | "directory"> = {}): Promise<string | null> {
  return invoke("dialog:save", { ...options });
}

/** The file's bytes as base64 text (one string across the bridge, ready for a request's body). */
export function readFileBase64(path: string): Promise<string> {
  return invoke<string>("fs:read_file_base64", { path });
}

export interface FileFacts {
  size: number;
  /** Milliseconds since the epoch. */
  modified: number;
}

/** The file's size in bytes and modification time (a file picked in an open dialog is readable even outside the scope). */
export async function fileFacts(path: string): Promise<FileFacts> {
  const { size, modified } = await invoke<FileFacts>("fs:stat", { path });
  return { size, modified };
}

export function writeFile(path: string, data: Uint8Array): Promise<void> {
  return invoke("fs:write_file", { path, data: Array.from(data) });
}

export function writeTextFile(path: string, data: string): Promise<void> {
  return invoke("fs:write_text_file", { path, data });
}

export function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  return invoke("fs:mkdir", { path, ...options });
}

export function appDataDir(): Promise<string> {
  return invoke("path:app_data_dir");
}

export function downloadDir(): Promise<string> {
  return invoke("path:download_dir");
}

/** Joins path parts with the platform's separator, without doubling separators. */
export function joinPath(...parts: string[]): string {
  const sep = parts.some((p) => /^[A-Za-z]:\\/.test(p)) ? "\\" : "/";
  return parts
    .filter((p) => p.length > 0)
    .map((p, i) => (i === 0 ? p.replace(/[\\/]+$/, "") : p.replace(/^[\\/]+|[\\/]+$/g, "")))
    .join(sep);
}

export function writeClipboardText(text: string): Promise<void> {
  return invoke("clipboard:write_text", { text });
}

export function openUrl(url: string): Promise<void> {
  return invoke("opener:open_url", { url });
}

export function getCurrentDeepLinks(): Promise<string[] | null> {
  return invoke("deep-link:get_current");
}

export function listWebviews(): Promise<WebviewInfo[]> {
  return command("list_webviews");
}

export function showWebview(label: string, bounds: { x?: number; y?: number; width?: number; height?: number } = {}): Promise<null> {
  return command("show_webview", { label, ...bounds });
}

export function hideWebview(label: string): Promise<null> {
  return command("hide_webview", { label });
}

/** Shows a window (a browser view) by label where it last was, without placing it. */
export function showWindow(label: string): Promise<null> {
  return invoke("window:show", { label });
}

export function hideWindow(label: string): Promise<null> {
  return invoke("window:hide", { label });
}

/** The main window's content origin on the screen in physical pixels, and its scale factor. */
export function mainContentOrigin(): Promise<{ x: number; y: number; scale: number }> {
  return invoke("window:content_origin");
}

/** Sent when the main window moves or changes size. */
export const MAIN_WINDOW_MOVED = "main-window-moved";

export function appVersion(): Promise<string> {
  return invoke("app:version");
}

export interface OsInfo {
  platform: string;
  version: string;
  arch: string;
  family: string;
  locale: string;
}

export async function osInfo(): Promise<OsInfo> {
  const [platform, version, arch, family, locale] = await Promise.all(
    ["platform", "version", "arch", "family", "locale"].map((op) => invoke<string>("os:" + op)),
  );
  return { platform: platform!, version: version!, arch: arch!, family: family!, locale: locale! };
}

export interface UpdateInfo {
  version: string;
  notes: string;
}

export type UpdateProgress =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** The available update, or null. */
export function checkForUpdate(): Promise<UpdateInfo | null> {
  return invoke("updater:check");
}

export async function downloadAndInstallUpdate(onProgress: (progress: UpdateProgress) => void): Promise<void> {
  const { listen } = await import("./events");
  const unlisten = await listen<UpdateProgress>("updater://progress", (e) => onProgress(e.payload));
  try {
    await invoke("updater:download_and_install");
  } finally {
    unlisten();
  }
}

export function restartApp(): Promise<void> {
  return invoke("process:restart");
}

export function removeFile(path: string): Promise<void> {
  return invoke("fs:remove", { path });
}

/** Copies a file; the target is replaced in one step (a copy that fails leaves it as it was). */
export function copyFile(from: string, to: string): Promise<void> {
  return invoke("fs:copy_file", { oldPath: from, newPath: to });
}

/** Seals a secret with the key the operating system keeps for the user: "v1:" text, safe to store. */
export function protectSecret(value: string): Promise<string> {
  return invoke("secrets:protect", { value });
}

/** Opens a value sealed by `protectSecret`; fails for text sealed with another key or altered. */
export function unprotectSecret(value: string): Promise<string> {
  return invoke("secrets:unprotect", { value });
}
