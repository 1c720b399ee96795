// "/tables": the tables home: the drop zone that opens files, and three ways to start.
import { Bot, Database, FileUp, Globe, Scissors } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { HeaderLinks } from "../../app/HeaderLinks";
import { PageHeader } from "../../app/PageHeader";
import { runAction } from "../../app/actions/registry";
import { Dialog } from "../../widgets/Dialog";
import { useImportStore } from "./importFiles";
import { HomeSplitPanel } from "./HomeSplitPanel";

function Action({ icon, title, onClick }: { icon: ReactNode; title: string; onClick(): void }) {
  return (
    <button className="card flex items-center gap-3 text-left text-sm font-medium transition-colors hover:border-[var(--accent)]" onClick={onClick}>
      <span className="placeholder-icon h-9 w-9 rounded-lg">{icon}</span>
      {title}
    </button>
  );
}

export function TablesHome() {
  const navigate = useNavigate();
  const importing = useImportStore((s) => s.importing);
  const [panel, setPanel] = useState<"split" | "sql" | null>(null);
  return (
    <div className="flex h-full flex-col" data-testid="tables-home">
      <PageHeader crumbs={["Tables"]} actions={<HeaderLinks />} />
      <div className="flex-1 overflow-y-auto">
        <div className="mx-auto max-w-3xl space-y-8 p-8">
          <section>
            <h1 className="text-3xl font-semibold tracking-tight">
              Work with your <span className="text-[var(--accent)]">LOCAL</span> tables
            </h1>
            <p className="mt-2 text-[var(--muted)]">Upload, split, and join CSV, JSON, JSONL, and Parquet files with ease</p>
          </section>
          <button
            className="drop-zone flex w-full flex-col items-center rounded-2xl border-2 border-dashed border-[var(--line)] px-6 py-10 text-center transition-colors hover:border-[var(--accent)]"
            onClick={() => runAction("importFiles")}
            data-testid="drop-zone"
          >
            <span className="placeholder-icon"><FileUp size={28} aria-hidden /></span>
            <span className="mt-4 text-base font-semibold">Open Files</span>
            <span className="mt-1 text-sm text-[var(--muted)]">Drop files here or click to browse</span>
            <span className="mt-1 text-xs text-[var(--faint)]">Supports CSV, JSON, JSONL, and Parquet files</span>
            <span className="btn-primary mt-4">{importing ? "Opening..." : "Browse Files"}</span>
          </button>
          <section className="grid gap-3 sm:grid-cols-3">
            <Action icon={<Globe size={18} aria-hidden />} title="Crawl web data with browser agent" onClick={() => navigate("/chats")} />
            <Action icon={<Scissors size={18} aria-hidden />} title="Split files into chunks" onClick={() => setPanel("split")} />
            <Action icon={<Database size={18} aria-hidden />} title="Analyze tables with SQL agent" onClick={() => setPanel("sql")} />
          </section>
        </div>
      </div>
      {panel === "split" && <HomeSplitPanel onClose={() => setPanel(null)} />}
      {panel === "sql" && (
        <Dialog title="Choose an option" description="How would you like to start?" onClose={() => setPanel(null)}>
          <div className="grid gap-2">
            <button className="list-row border border-[var(--line)]" onClick={() => (setPanel(null), runAction("importFiles"))}>
              <FileUp size={16} aria-hidden />Upload new files
            </button>
            <button className="list-row border border-[var(--line)]" onClick={() => setPanel(null)}>
              <Bot size={16} aria-hidden />Select from existing tables
            </button>
          </div>
        </Dialog>
      )}
    </div>
  );
}
