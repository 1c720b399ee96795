// "/tables": the tables home.
import { FolderOpen, Table2 } from "lucide-react";
import { PageHeader } from "../../app/PageHeader";
import { runAction } from "../../app/actions/registry";
import { Placeholder } from "../../widgets/Placeholder";

export function TablesHome() {
  return (
    <div className="flex h-full flex-col" data-testid="tables-home">
      <PageHeader crumbs={["Tables"]} />
      <Placeholder icon={Table2} title="Your tables" text="Open a CSV, JSON, JSONL or Parquet file to begin.">
        <button className="btn-primary mt-4" onClick={() => runAction("importFiles")}>
          <FolderOpen size={15} aria-hidden />
          Open File
        </button>
      </Placeholder>
    </div>
  );
}
