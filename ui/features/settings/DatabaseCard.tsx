// "Database Management": the counts, where the store lives, and deleting it after a confirmation.
import { useEffect, useState } from "react";
import { command } from "../../bridge/commands";
import { errorText } from "../../bridge/invoke";
import { useDBStore } from "../../store/useDBStore";
import { useDataStore } from "../../store/useDataStore";
import { openStore } from "../../app/startupStore";
import { Dialog } from "../../widgets/Dialog";
import { notify } from "../../widgets/notify";

export function DatabaseCard() {
  const chats = useDataStore((s) => s.chats.length);
  const tables = useDataStore((s) => s.unifiedTables.length);
  const [path, setPath] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  const [deleting, setDeleting] = useState(false);
  useEffect(() => {
    command("get_database_path")
      .then(setPath)
      .catch((error) => console.error("Failed to get database path:", error));
  }, []);
  const remove = async () => {
    setDeleting(true);
    try {
      await useDBStore.getState().close();
      await command("delete_database");
      useDataStore.setState({ chats: [], unifiedTables: [] });
      // A new, empty store takes the deleted one's place, so the app goes on keeping chats and tables.
      await openStore();
      notify.success("Database deleted successfully");
      setAsking(false);
    } catch (error) {
      notify.error(errorText(error, "Failed to delete database"));
    } finally {
      setDeleting(false);
    }
  };
  return (
    <div className="card" data-testid="database-card">
      <h2 className="font-semibold">Database Management</h2>
      <p className="text-sm text-[var(--muted)]">Manage your local database and stored data</p>
      <p className="mt-3 text-sm">
        Your chat history and data are stored locally in a SQLite database. Deleting the database will permanently remove all your chats, messages, and tables.
      </p>
      <div className="mt-3 grid grid-cols-2 gap-2 text-sm">
        <p>Total chats: {chats}</p>
        <p>Total tables: {tables}</p>
      </div>
      {path && (
        <p className="mt-2 text-sm">
          Database Path: <span className="break-all font-mono text-xs text-[var(--muted)]">{path}</span>
        </p>
      )}
      <button className="btn-primary mt-4 bg-red-600 hover:bg-red-500" onClick={() => setAsking(true)}>Delete Database</button>
      {asking && (
        <Dialog
          title="Delete Database"
          description="Are you sure you want to delete the database? This action cannot be undone. All your chats, messages, and tables will be permanently deleted."
          onClose={() => !deleting && setAsking(false)}
          testId="delete-database"
        >
          <div className="flex justify-end gap-2">
            <button className="btn-secondary" disabled={deleting} onClick={() => setAsking(false)}>Cancel</button>
            <button className="btn-primary bg-red-600 hover:bg-red-500" disabled={deleting} onClick={() => void remove()}>{deleting ? "Deleting..." : "Delete Database"}</button>
          </div>
        </Dialog>
      )}
    </div>
  );
}
