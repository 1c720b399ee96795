// Start-up task: open the store and load the two sidebar lists, whatever page the app opens on. Work
// that needs the store at start (files handed over on the command line) waits for this open.
import { useDataStore } from "../store/useDataStore";
import { registerStartupTask } from "./startup";

let opening: Promise<void> | null = null;

export function openStore(): Promise<void> {
  opening ??= (async () => {
    try {
      const data = useDataStore.getState();
      await data.initDb();
      await Promise.all([data.loadChats(), data.loadUnifiedTables()]);
    } catch (error) {
      console.error("Failed to initialize sidebar:", error);
    }
  })();
  return opening;
}

/** Settles once the start-up open has ended (at once when it never started). */
export function whenStoreOpen(): Promise<void> {
  return opening ?? Promise.resolve();
}

registerStartupTask("store", openStore);
