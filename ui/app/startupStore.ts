// The store opened and the two sidebar lists loaded: at start, whatever page the app opens on, and again
// when a screen with the sidebar mounts after the store was closed (signing out and deleting the database
// close it), so a later sign-in finds a store to write to. Work that needs the store at start (files
// handed over on the command line) waits for the open.
import { useDataStore } from "../store/useDataStore";
import { useDBStore } from "../store/useDBStore";
import { registerStartupTask } from "./startup";

let opening: Promise<void> | null = null;
let underWay = false;

export function openStore(): Promise<void> {
  // An open under way is shared, and an open store is kept.
  if (opening && (underWay || useDBStore.getState().isInitialized)) return opening;
  underWay = true;
  opening = (async () => {
    try {
      const data = useDataStore.getState();
      await data.initDb();
      await Promise.all([data.loadChats(), data.loadUnifiedTables()]);
    } catch (error) {
      console.error("Failed to initialize sidebar:", error);
    } finally {
      underWay = false;
    }
  })();
  return opening;
}

/** Settles once the store's open has ended (at once when it never started); a closed store opens again. */
export function whenStoreOpen(): Promise<void> {
  if (opening && !underWay && !useDBStore.getState().isInitialized) return openStore();
  return opening ?? Promise.resolve();
}

registerStartupTask("store", openStore);
