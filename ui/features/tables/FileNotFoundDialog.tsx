// Shown when a table's file is no longer where the table says.
import { Dialog } from "../../widgets/Dialog";

export function FileNotFoundDialog({ path, onBack }: { path: string; onBack(): void }) {
  return (
    <Dialog title="File Not Found" onClose={onBack} testId="file-not-found">
      <div className="space-y-3 text-sm">
        <p>The file for this table could not be found at the expected location:</p>
        <p className="break-all rounded-md bg-[var(--panel)] p-2 font-mono text-xs">{path}</p>
        <p>This can happen if:</p>
        <ul className="list-disc space-y-0.5 pl-5 text-[var(--muted)]">
          <li>The file was moved to a different location</li>
          <li>The file was deleted</li>
          <li>The file path has changed</li>
          <li>The external drive or network location is unavailable</li>
        </ul>
        <p>Please check the file path and ensure the file exists before trying again.</p>
        <div className="flex justify-end"><button className="btn-primary" onClick={onBack}>Back to Tables</button></div>
      </div>
    </Dialog>
  );
}
