// Start-up task: open the store and load the two sidebar lists, whatever page the app opens on.
import { useDataStore } from "../store/useDataStore";
import { registerStartupTask } from "./startup";

export async function openStore(): Promise<void> {
  try {
    const data = useDataStore.getState();
    await data.initDb();
    await Promise.all([data.loadChats(), data.loadUnifiedTables()]);
  } catch (error) {
    console.error("Failed to initialize sidebar:", error);
  }
}

registerStartupTask("store", openStore);
