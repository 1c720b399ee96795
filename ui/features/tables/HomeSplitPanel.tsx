// The home page's "Split File": pick a CSV, a number of files, a folder.
import { useState } from "react";
import { command } from "../../bridge/commands";
import { errorText } from "../../bridge/invoke";
import { openDialog } from "../../bridge/shell";
import { Dialog } from "../../widgets/Dialog";
import { notify } from "../../widgets/notify";
import { fileName } from "./importFiles";

export function HomeSplitPanel({ onClose }: { onClose(): void }) {
  const [file, setFile] = useState<string | null>(null);
  const [count, setCount] = useState("2");
  const [busy, setBusy] = useState(false);
  const pick = async () => {
    try {
      const chosen = await openDialog({ title: "Select File to Split", filters: [{ name: "CSV Files", extensions: ["csv"] }] });
      if (typeof chosen === "string") setFile(chosen);
    } catch (error) {
      console.error("File dialog error:", error);
    }
  };
  const split = async () => {
    if (!file) return void notify.error("Please select a file first");
    const n = Number(count);
    if (!Number.isInteger(n) || n < 2 || n > 100) return void notify.error("Number of splits must be between 2 and 100");
    let folder: string | string[] | null = null;
    try {
      folder = await openDialog({ directory: true, title: "Select Output Directory for Split Files" });
    } catch (error) {
      console.error("File dialog error:", error);
    }
    if (!folder || Array.isArray(folder)) return;
    setBusy(true);
    try {
      await command("split_table", { inputPath: file, outputDir: folder, numSplits: n });
      notify.success(`Successfully split ${fileName(file)} into ${n} files`);
      setFile(null);
      setCount("2");
      onClose();
    } catch (error) {
      notify.error("Failed to split file: " + errorText(error));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog title="Split File" description="Split large CSV files into smaller chunks" onClose={onClose} testId="split-file">
      <div className="space-y-4 text-sm">
        <label className="block">
          <span className="mb-1 block font-medium">Select File</span>
          <button className="btn-secondary w-full justify-start" onClick={() => void pick()}>
            <span className="truncate">{file ? fileName(file) : "Choose file..."}</span>
          </button>
        </label>
        <label className="block">
          <span className="mb-1 block font-medium">Number of Files</span>
          <input type="number" min={2} max={100} className="field w-full" placeholder="Enter number of splits" value={count} onChange={(e) => setCount(e.target.value)} />
          <span className="mt-1 block text-xs text-[var(--muted)]">Enter a number between 2 and 100</span>
        </label>
        <div className="flex justify-end">
          <button className="btn-primary" disabled={!file || busy} onClick={() => void split()}>{busy ? "Splitting..." : "Split File"}</button>
        </div>
      </div>
    </Dialog>
  );
}
