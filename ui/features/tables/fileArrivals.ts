// Files that arrive without the Open button: dropped on the window, or handed over by the system (on the
// command line at start, or from a second launch). Each source lets one batch run at a time.
import { create } from "zustand";
import { command } from "../../bridge/commands";
import { listen, type Unlisten } from "../../bridge/events";
import { currentPath, navigateTo } from "../../app/navigation";
import { notify } from "../../widgets/notify";
import { askYesNo } from "../../widgets/ConfirmDialog";
import { handleImportFile, readFileFactsAhead, sortDropped } from "./importFiles";

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));
const importPaths = (paths: string[]) => handleImportFile(paths, { confirm: askYesNo, navigate: navigateTo });

/** While files are dragged over the window (not on the sign-in page) the drop overlay shows. */
export const useDropStore = create<{ dragging: boolean }>()(() => ({ dragging: false }));

let dropping = false;

export async function handleDrop(paths: readonly string[]): Promise<void> {
  if (dropping) {
    console.log("Already processing files, ignoring duplicate drop event");
    return;
  }
  if (paths.length === 0) return;
  dropping = true;
  try {
    const { supported, unsupported } = sortDropped(paths);
    const description = "Supported formats: CSV, JSON, JSONL, Parquet";
    if (unsupported.length === 1) notify.error("Unsupported file type: " + unsupported[0], { description });
    else if (unsupported.length > 1) notify.error(`${unsupported.length} unsupported files ignored`, { description });
    if (supported.length === 0) {
      console.log("No valid data files to import");
      return;
    }
    navigateTo("/tables");
    readFileFactsAhead(supported[0]!);
    await wait(100);
    await importPaths(supported);
  } catch (error) {
    console.error("Error importing dropped files:", error);
    notify.error("Failed to import files", { description: "An error occurred while processing the dropped files" });
  } finally {
    setTimeout(() => (dropping = false), 500);
  }
}

export async function listenForDrops(): Promise<Unlisten> {
  const onLogin = () => currentPath() === "/login";
  const offs = await Promise.all([
    listen("drag-enter", () => useDropStore.setState({ dragging: !onLogin() })),
    listen("drag-over", () => useDropStore.setState({ dragging: !onLogin() })),
    listen("drag-leave", () => useDropStore.setState({ dragging: false })),
    listen<{ paths?: string[] }>("drag-drop", (e) => {
      useDropStore.setState({ dragging: false });
      if (!onLogin()) void handleDrop(e.payload?.paths ?? []);
    }),
  ]);
  return () => offs.forEach((off) => off());
}

let handingOver = false;
// Paths of the last hand-over: the same files announced again by the event right after start are one
// arrival, not two.
let lastBatch = new Set<string>();

async function handOver(paths: string[]): Promise<void> {
  handingOver = true;
  try {
    if (!currentPath().startsWith("/tables")) navigateTo("/tables");
    if (paths[0]) readFileFactsAhead(paths[0]);
    await wait(100);
    await importPaths(paths);
    lastBatch = new Set(paths);
    setTimeout(() => (lastBatch = new Set()), 2000);
    await command("clear_opened_files");
  } finally {
    handingOver = false;
  }
}

export async function listenForHandedOverFiles(): Promise<Unlisten> {
  // Listening starts before the first look at the handed-over files: the host announces files of later
  // starts from that look on, and keeps them for it before.
  const unlisten = await listen<string[]>("file-opened", (e) => {
    const paths = Array.isArray(e.payload) ? e.payload.filter((p) => !lastBatch.has(p)) : [];
    if (paths.length === 0 || handingOver) return;
    console.log("Files opened via file association:", paths);
    handOver(paths).catch((error) => console.error("Error processing file association:", error));
  });
  try {
    const files = await command("get_opened_files");
    if (files.length > 0) {
      console.log("Initial files from file association:", files);
      await handOver(files);
    }
  } catch (error) {
    console.error("Error checking initial opened files:", error);
  }
  return unlisten;
}
