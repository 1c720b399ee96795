// The SQL query builder: describe a question and let the agent write the query, or write it; run it over
// the table (always named "data"), look at the first rows, save the result, and open a long result in
// full as a new table. Everything typed and shown here lives while the dialog is open.
import { AlertCircle, Database, Download, LoaderCircle, Play, Sparkles, Table2, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { generateSqlQuery } from "../../agents/sqlGeneration";
import { useAction } from "../../app/actions/registry";
import { errorText } from "../../bridge/invoke";
import { useDataStore } from "../../store/useDataStore";
import { DataGrid } from "../../widgets/DataGrid";
import { notify } from "../../widgets/notify";
import { openQueryResult } from "../tables/openQueryResult";
import { formatRunTime } from "./resultCsv";
import { runQuery, type QueryRun, type SqlTable } from "./runQuery";
import { saveQueryResult } from "./saveResult";
import { SqlEditor } from "./SqlEditor";

export const SAMPLE_ROWS_IN_PROMPT = 5;
export const FIX_DELAY_MS = 100;

/** The description that asks the agent to repair a failed query. */
export function fixDescription(description: string, error: string): string {
  return description.trim() === ""
    ? "Fix this SQL query error: " + error
    : `${description}\n\nPrevious query failed with error: ${error}\nPlease fix this query.`;
}

export interface SqlBuilderProps {
  table: SqlTable;
  /** The open chat, whose runs are stored; null when none is open. */
  chatId: string | null;
  onClose(): void;
}

export default function SqlBuilder({ table, chatId, onClose }: SqlBuilderProps) {
  const navigate = useNavigate();
  const [description, setDescription] = useState("");
  const [query, setQuery] = useState("");
  const [withSamples, setWithSamples] = useState(true);
  const [generating, setGenerating] = useState(false);
  const [fixing, setFixing] = useState(false);
  const [running, setRunning] = useState(false);
  const [opening, setOpening] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [run, setRun] = useState<QueryRun | null>(null);
  const describeBox = useRef<HTMLTextAreaElement>(null);
  const editorBox = useRef<HTMLDivElement>(null);
  const live = useRef(true);
  // The run in flight: closing the dialog stops it on the host, since nobody waits for its answer.
  const inFlight = useRef<AbortController | null>(null);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      inFlight.current?.abort();
    };
  }, []);

  const samples = table.sampleRows;
  const sampleCount = Math.min(SAMPLE_ROWS_IN_PROMPT, samples.length);

  const generate = async (text: string, fix = false): Promise<void> => {
    if (text.trim() === "") return void notify.error("Please provide context for SQL generation");
    setGenerating(true);
    setFixing(fix);
    try {
      const schema = { name: table.name, columns: table.columns, ...(withSamples ? { sampleRows: samples.map((r) => r.map((c) => (typeof c === "boolean" ? String(c) : c))) } : {}) };
      const result = await generateSqlQuery(schema, text);
      if (!live.current) return;
      if (result.query === null) {
        notify.error("Failed to generate SQL query", { description: result.error.message || "Please try rephrasing your request" });
        return;
      }
      setQuery(result.query);
      if (fix) notify.success("SQL query regenerated with error context");
    } catch (e) {
      notify.error("Failed to generate SQL", { description: errorText(e) });
    } finally {
      if (live.current) {
        setGenerating(false);
        setFixing(false);
      }
    }
  };

  const execute = async (): Promise<void> => {
    if (query.trim() === "") return void notify.error("Please enter a SQL query");
    setRunning(true);
    setError(null);
    const stop = (inFlight.current = new AbortController());
    try {
      const result = await runQuery(table.tableId, query, stop.signal);
      if (!live.current) return;
      setRun(result);
      if (chatId)
        await useDataStore.getState().saveTransaction({
          chatId,
          tableId: table.tableId,
          tableName: table.name,
          sqlQuery: query,
          columns: result.columns,
          rows: result.rows,
          rowCount: result.rows.length,
          outputPath: result.outputPath,
          executionTime: result.executionTime,
        });
      notify.success("Query executed successfully", { description: `${result.rows.length} row(s) returned` });
    } catch (e) {
      if (stop.signal.aborted) return;
      console.error("Error executing SQL:", e);
      const message = errorText(e, "Unknown error");
      if (live.current) setError(message);
      notify.error("Failed to execute SQL", { description: message });
    } finally {
      if (live.current) setRunning(false);
    }
  };

  const fix = () => {
    if (!error) return;
    const next = fixDescription(description, error);
    setDescription(next);
    setGenerating(true);
    setFixing(true);
    setTimeout(() => void generate(next, true), FIX_DELAY_MS);
  };

  const seeAll = async () => {
    if (!run?.outputPath) return;
    setOpening(true);
    const opened = await openQueryResult(run.outputPath, { navigate: (to) => void navigate(to), close: onClose });
    if (!opened && live.current) setOpening(false);
  };

  const busy = generating || running;
  useAction("sqlSubmit", () => {
    if (busy) return;
    const focus = document.activeElement;
    if (focus && focus === describeBox.current) {
      if (description.trim() !== "") void generate(description);
    } else if (focus && editorBox.current?.contains(focus)) {
      if (query.trim() !== "") void execute();
    }
  });

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && !e.defaultPrevented && onClose();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  const withResults = run !== null;
  // One reader per result, so typing or a busy label elsewhere in the dialog leaves the result's rows alone.
  const resultCell = useCallback((row: number, col: number) => run?.rows[row]?.[col], [run]);
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/40" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="sql-builder-title"
        data-testid="sql-builder"
        className="card flex flex-col gap-4 shadow-xl"
        style={{ width: withResults ? "85vw" : "50vw", height: "70vh" }}
      >
        <div className="flex shrink-0 items-start gap-3">
          <span className="placeholder-icon h-9 w-9 rounded-lg"><Database size={18} aria-hidden /></span>
          <div className="min-w-0 flex-1">
            <h2 id="sql-builder-title" className="text-base font-semibold">SQL Query Builder</h2>
            <p className="mt-0.5 text-sm text-[var(--muted)]">Use AI to generate SQL queries or write your own to analyze table data</p>
          </div>
          <button aria-label="Close" className="icon-btn -mr-1 -mt-1" onClick={onClose}><X size={16} aria-hidden /></button>
        </div>
        <div className="flex min-h-0 flex-1 gap-4">
          <div className="flex min-h-0 flex-col gap-3 overflow-y-auto pr-1" style={withResults ? { width: 500, flex: "none" } : { flex: 1 }}>
            <label className="flex flex-col gap-1.5 text-sm font-medium">
              AI Assistant - Describe what you want to query
              <textarea
                ref={describeBox}
                autoFocus
                className="field min-h-[60px] resize-none font-normal"
                rows={2}
                placeholder="e.g., Show me the top 5 products by price, or Count items by category..."
                value={description}
                onChange={(e) => setDescription(e.target.value)}
                data-testid="sql-description"
              />
            </label>
            <label className="flex items-center gap-2 text-sm">
              <input type="checkbox" checked={withSamples} onChange={(e) => setWithSamples(e.target.checked)} className="accent-[var(--accent)]" />
              <span>Include sample data for better accuracy</span>
              {sampleCount > 0 && <span className="text-[var(--muted)]">(first {sampleCount} rows)</span>}
            </label>
            <div className="flex justify-end">
              <button className="btn-primary" disabled={generating || description.trim() === ""} onClick={() => void generate(description)}>
                {generating && !fixing ? <LoaderCircle size={14} className="animate-spin" aria-hidden /> : <Sparkles size={14} aria-hidden />}
                {generating && !fixing ? "Generating..." : "Generate SQL"}
              </button>
            </div>
            <div className="flex min-h-[110px] flex-1 flex-col gap-1.5">
              <span className="text-sm font-medium">SQL Query</span>
              <div ref={editorBox} className="min-h-0 flex-1">
                <SqlEditor value={query} onChange={setQuery} columns={table.columns} placeholder="SELECT * FROM data WHERE..." />
              </div>
            </div>
            <div className="flex justify-end">
              <button className="btn-primary" disabled={running || query.trim() === ""} onClick={() => void execute()}>
                {running ? <LoaderCircle size={14} className="animate-spin" aria-hidden /> : <Play size={14} aria-hidden />}
                {running ? "Running..." : "Execute"}
              </button>
            </div>
            <div className="rounded-lg border border-[var(--line)] bg-[var(--panel)] p-3 text-xs" data-testid="sql-schema">
              <p className="mb-1 font-semibold">Table Schema:</p>
              <p><span className="text-[var(--muted)]">Name:</span> {table.name}</p>
              <p className="break-words"><span className="text-[var(--muted)]">Columns:</span> {table.columns.join(", ")}</p>
              <p className="mt-1 text-[var(--muted)]">Note: Use "data" as the table name in your queries</p>
            </div>
            {error !== null && (
              <div className="rounded-lg border border-red-500/40 bg-red-500/10 p-3 text-xs" data-testid="sql-error" role="alert">
                <p className="flex items-center gap-1.5 font-semibold text-red-600 dark:text-red-400"><AlertCircle size={14} aria-hidden />Error:</p>
                <p className="mt-1 whitespace-pre-wrap break-words font-mono">{error}</p>
                <button className="btn-secondary mt-2" disabled={generating} onClick={fix}>
                  {fixing ? <LoaderCircle size={14} className="animate-spin" aria-hidden /> : <Sparkles size={14} aria-hidden />}
                  {fixing ? "Fixing..." : "Fix with AI"}
                </button>
              </div>
            )}
          </div>
          {run && (
            <div className="flex min-h-0 min-w-0 flex-1 flex-col gap-2" data-testid="sql-results">
              <div className="flex shrink-0 items-center gap-2 text-sm">
                <p className="min-w-0 flex-1 truncate" data-testid="sql-results-header">
                  <span className="font-medium">
                    Results ({run.rows.length} rows{run.outputPath ? " - showing first 100" : ""})
                  </span>
                  <span className="ml-2 text-[var(--muted)]">• {formatRunTime(run.executionTime)}</span>
                </p>
                <button className="btn-secondary" onClick={() => void saveQueryResult(table.name, run)}><Download size={14} aria-hidden />Save</button>
              </div>
              {run.outputPath && (
                <div className="flex shrink-0 items-start gap-3 rounded-lg border border-[var(--accent)]/40 bg-[var(--accent-soft)] p-3 text-sm" data-testid="sql-large-result">
                  <Table2 size={18} className="mt-0.5 shrink-0 text-[var(--accent-text)]" aria-hidden />
                  <div className="min-w-0 flex-1">
                    <p className="font-medium text-[var(--accent-text)]">Large Result Set Detected</p>
                    <p className="mt-0.5 text-xs text-[var(--muted)]">
                      This query returned more than 100 rows. Full results have been saved to a file. Click "See all rows" to open the complete dataset in a new table.
                    </p>
                  </div>
                  <button className="btn-primary shrink-0" disabled={opening} onClick={() => void seeAll()}>
                    {opening && <LoaderCircle size={14} className="animate-spin" aria-hidden />}
                    {opening ? "Loading..." : "See all rows"}
                  </button>
                </div>
              )}
              <div className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-lg border border-[var(--line)]">
                <DataGrid columns={run.columns} rowCount={run.rows.length} cell={resultCell} />
              </div>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
