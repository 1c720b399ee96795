// "/tables/:id": one table, paged 100 rows at a time, with its toolbar, grid, pager and dialogs.
import { Copy, Database, Download, Info, LoaderCircle, RefreshCw, Scissors, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { useNavigate, useParams } from "react-router";
import { HelpButton } from "../../app/HeaderLinks";
import { PageHeader } from "../../app/PageHeader";
import { useAction } from "../../app/actions/registry";
import type { UnifiedTableRow } from "../../store/types";
import { useDataStore } from "../../store/useDataStore";
import { errorText } from "../../bridge/invoke";
import { refreshFileFacts } from "./refreshTable";
import { DataGrid } from "../../widgets/DataGrid";
import { notify } from "../../widgets/notify";
import { Tip } from "../../widgets/Tip";
import { DetailsDialog } from "./DetailsDialog";
import { FileNotFoundDialog } from "./FileNotFoundDialog";
import { formatCount } from "../../widgets/format";
import { formatLoadTime, isFileMissing, loadPage, pageCount, readTablePageAhead } from "./loadPage";
import { PAGE_SIZE } from "./pageCache";
import { Pager } from "./Pager";
import { copyCells, copyPage, exportTable, SplitPanel } from "./tableActions";
import { parseColumns, toggleColumn, useTableViewStore } from "./useTableViewStore";
import { usePageLoader } from "./usePageLoader";
import { LazySqlBuilder } from "../sql/LazySqlBuilder";
import type { SqlTable } from "../sql/runQuery";
import { schemaFromPage } from "../sql/tableSchema";
import { ColumnMenu } from "../sql/ColumnMenu";
import { ProfileDialog } from "../sql/ProfileDialog";
import { useTableView } from "../sql/useTableView";

export { warmUpGrid } from "../../widgets/gridWarmUp";

const listedRow = (id: string) => useDataStore.getState().unifiedTables.find((t) => t.id === id);
const sameRow = (a: UnifiedTableRow, b: UnifiedTableRow) =>
  (Object.keys(a) as (keyof UnifiedTableRow)[]).every((k) => a[k] === b[k]);

export default function TablePage() {
  const { id = "" } = useParams();
  // Another table is another page: its first render starts from that table's listed row, not from the
  // last table's state (which would show a frame of "Loading table..." in between).
  return <TablePageOf key={id} id={id} />;
}

function TablePageOf({ id }: { id: string }) {
  const navigate = useNavigate();
  // The tables list's row shows at once (its first page is read meanwhile); the stored row, read
  // again, replaces it only when it differs, or says the table is gone.
  const [table, setTable] = useState<UnifiedTableRow | null | undefined>(() => listedRow(id));

  useEffect(() => {
    let live = true;
    const listed = listedRow(id);
    if (listed) {
      useTableViewStore.getState().setCurrentTable(listed.id);
      setTable((shown) => (shown && sameRow(shown, listed) ? shown : listed));
    }
    void useDataStore
      .getState()
      .loadTableById(id)
      .then((row) => {
        if (!live) return;
        if (!row) {
          notify.error("Table not found");
          navigate("/tables");
          return;
        }
        useTableViewStore.getState().setCurrentTable(row.id);
        setTable((shown) => (shown && sameRow(shown, row) ? shown : row));
      });
    return () => {
      live = false;
    };
  }, [id, navigate]);

  // A table the list does not hold yet shows a loading line until its stored row is read.
  if (!table)
    return (
      <div className="flex h-full flex-col" data-testid="table-page">
        <PageHeader crumbs={["All Tables"]} />
        <p className="p-6 text-sm text-[var(--muted)]">Loading table...</p>
      </div>
    );
  // A refresh that ends after the user went to another table changes nothing on screen: that table has
  // a page of its own.
  return <TableView table={table} onTableChanged={setTable} />;
}

function TableView({ table, onTableChanged }: { table: UnifiedTableRow; onTableChanged(table: UnifiedTableRow): void }) {
  const navigate = useNavigate();
  const allColumns = useMemo(() => parseColumns(table.column_names), [table.column_names]);
  const page = useTableViewStore((s) => s.pages[table.id] ?? 0);
  const selection = useTableViewStore((s) => s.selections[table.id]);
  const visible = selection ?? allColumns;
  // A whole-table sort or filter pages through its own result file instead of the table's.
  const view = useTableView(table);
  const { loaded, loading, error, reload } = usePageLoader(view.source, page, visible);
  const [details, setDetails] = useState(false);
  const [splitting, setSplitting] = useState(false);
  const [missingFile, setMissingFile] = useState(false);
  const [sqlTable, setSqlTable] = useState<SqlTable | null>(null);
  const [profiled, setProfiled] = useState<string | null>(null);

  // A chat's table has no file: its "Table data not found" is an error line, not a missing file.
  useEffect(() => {
    if (error && table.filepath && isFileMissing(error)) setMissingFile(true);
  }, [error, table.filepath]);

  const total = loaded?.data.total_rows ?? view.source.num_rows ?? 0;
  const pages = pageCount(total);
  // The table's own rows, not a filter's: what a split divides.
  const tableTotal = view.source === table ? total : (table.num_rows ?? 0);
  // A page past the end (a filter's result is shorter than the page in view, or the file shrank) shows
  // the last page instead of an empty one without a pager.
  useEffect(() => {
    if (!loading && loaded && page >= pages) useTableViewStore.getState().setPage(table.id, pages - 1);
  }, [loading, loaded, page, pages, table.id]);
  const setPage = (p: number) => {
    const next = Math.max(0, Math.min(pages - 1, p));
    // The read starts with the click or key, not after the render that follows it.
    if (next !== page) void readTablePageAhead(view.source, next, visible);
    useTableViewStore.getState().setPage(table.id, next);
  };
  const setVisible = (columns: string[]) => useTableViewStore.getState().setSelection(table.id, columns);
  const hide = (column: string) => {
    const shown = visible.includes(column);
    setVisible(toggleColumn(allColumns, visible, column));
    notify.success(`Column "${column}" is now ${shown ? "hidden" : "visible"}`);
  };
  const canSplit = table.table_type === "local_csv" || table.table_type === "table_data";
  const refresh = async () => {
    try {
      const fresh = await refreshFileFacts(table);
      if (fresh.table !== table) {
        const paging = useTableViewStore.getState();
        if (fresh.columnsChanged) paging.forgetSelection(table.id);
        // The page in view now: the user may have turned pages while the facts were read.
        const lastPage = pageCount(fresh.table.num_rows ?? 0) - 1;
        const shown = Math.min(paging.pages[table.id] ?? 0, lastPage);
        paging.setPage(table.id, shown);
        // Done only once the new file's page is read (a sort or filter reads its own result again).
        const columns = fresh.columnsChanged ? parseColumns(fresh.table.column_names) : (paging.selections[table.id] ?? allColumns);
        const read = view.source === table ? loadPage(fresh.table, shown, columns).then(() => null, (e: unknown) => errorText(e)) : null;
        onTableChanged(fresh.table);
        const failed = await read;
        if (failed === null) notify.success("Table data refreshed");
        else if (!isFileMissing(failed)) notify.error("Failed to refresh: " + failed);
        return;
      }
    } catch (error) {
      // A file gone since the table was opened: the same dialog as a page that cannot be read.
      if (isFileMissing(errorText(error))) return setMissingFile(true);
      return void notify.error("Failed to refresh: " + errorText(error));
    }
    const result = await reload();
    if (result.error) notify.error("Failed to refresh: " + result.error);
    else notify.success("Table data refreshed");
  };

  useAction("prevPage", () => !loading && setPage(page - 1));
  useAction("nextPage", () => !loading && setPage(page + 1));
  useAction("details", () => setDetails(true));
  useAction("copyRows", () => void copyPage(loaded?.data ?? null), Boolean(loaded) && !loading);
  useAction("split", () => setSplitting(true), canSplit);
  const openSql = () => {
    if (!loaded) return void notify.error("Please wait for table data to load before using SQL");
    if (loading) return;
    setSqlTable(schemaFromPage(table.id, table.name, loaded.data));
  };
  useAction("sqlBuilder", openSql);
  useAction("exportCsv", () => void exportTable(table), !loading);
  useAction("refresh", () => void refresh(), !loading);

  const data = loaded?.data;
  // The same page keeps the same cell reader, so renders that change nothing in it leave the rows alone.
  const cell = useCallback((r: number, c: number) => data?.data[data.columns[c]!]?.[r], [data]);
  const first = data && data.columns.length > 0 ? data.page * PAGE_SIZE + 1 : 0;
  const rowCount = data ? (data.data[data.columns[0] ?? ""]?.length ?? 0) : 0;
  const hidden = allColumns.length - visible.length;

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="table-page">
      <PageHeader
        crumbs={[
          <button key="all" className="hover:underline" onClick={() => navigate("/tables")}>All Tables</button>,
          <span key="name" className="flex items-center gap-2">
            {table.name}
            <span className="badge">{formatCount(total)} rows</span>
            <span className="badge">{allColumns.length} cols</span>
            {hidden > 0 && <span className="badge badge-accent" data-testid="active-badge">{visible.length} active</span>}
          </span>,
        ]}
        actions={
          <>
            <Tip title="Table info" action="details" side="bottom">
              <button aria-label="Table info" className="icon-btn" onClick={() => setDetails(true)}><Info size={18} aria-hidden /></button>
            </Tip>
            <HelpButton />
          </>
        }
      />
      <div className="flex h-11 shrink-0 items-center gap-2 border-b border-[var(--line)] px-3 text-sm">
        <div className="min-w-0 flex-1 truncate text-[var(--muted)]" data-testid="table-status">
          {loading ? (
            <span className="flex items-center gap-2"><LoaderCircle size={14} className="animate-spin" aria-hidden />Loading...</span>
          ) : error ? (
            "Error loading data"
          ) : data ? (
            `Showing ${first}-${first + rowCount - 1} of ${formatCount(total)} rows (${formatLoadTime(loaded!.loadTime)})`
          ) : null}
        </div>
        {view.label && (
          <span className="badge badge-accent shrink-0 gap-1" data-testid="view-chip">
            {view.busy && <LoaderCircle size={12} className="animate-spin" aria-hidden />}
            {view.label}
            <button aria-label="Clear sort and filter" className="-mr-1 rounded-full p-0.5 hover:bg-[var(--hover)]" onClick={view.clear}><X size={12} aria-hidden /></button>
          </span>
        )}
        <Tip title="Copy rows" action="copyRows" side="bottom">
          <button className="btn-secondary" disabled={!data || loading} onClick={() => void copyPage(data ?? null)}><Copy size={14} aria-hidden />Copy</button>
        </Tip>
        {canSplit && (
          <Tip title="Split CSV" action="split" side="bottom">
            <button className="btn-secondary" onClick={() => setSplitting(true)}><Scissors size={14} aria-hidden />Split</button>
          </Tip>
        )}
        <Tip title="SQL with AI" action="sqlBuilder" side="bottom">
          <button className="btn-secondary" disabled={!data || loading} onClick={openSql}><Database size={14} aria-hidden />SQL</button>
        </Tip>
        <Tip title="Export CSV" action="exportCsv" side="bottom">
          <button className="btn-secondary" disabled={loading} onClick={() => void exportTable(table)}><Download size={14} aria-hidden />Export</button>
        </Tip>
        <Tip title="Refresh" action="refresh" side="bottom">
          <button className="btn-secondary" aria-label="Refresh" disabled={loading} onClick={() => void refresh()}><RefreshCw size={14} aria-hidden />Refresh</button>
        </Tip>
      </div>
      {splitting && <SplitPanel table={table} rowCount={tableTotal || null} onClose={() => setSplitting(false)} />}
      {error ? (
        <div className="p-6 text-sm" data-testid="grid-error">
          <p className="font-medium">Failed to load table data</p>
          <p className="mt-1 break-words text-[var(--muted)]">{error}</p>
        </div>
      ) : !data ? (
        <div className="flex flex-1 items-center justify-center"><LoaderCircle className="animate-spin text-[var(--muted)]" aria-hidden /></div>
      ) : visible.length === 0 ? (
        <p className="p-6 text-sm text-[var(--muted)]" data-testid="no-columns">All columns are hidden. Choose columns to show in the table info.</p>
      ) : rowCount === 0 ? (
        <p className="p-6 text-sm text-[var(--muted)]">No data available</p>
      ) : (
        <DataGrid
          key={table.id}
          columns={data.columns}
          rowCount={rowCount}
          cell={cell}
          firstRowNumber={first}
          onHideColumn={hide}
          onCopyCells={copyCells}
          headerExtra={(column) => <ColumnMenu column={column} view={view.shown} onView={(change) => { setPage(0); view.apply(change); }} onProfile={setProfiled} />}
        />
      )}
      {pages > 1 && !error && (
        <Pager page={page} pages={pages} loading={loading} onPage={setPage} />
      )}
      {details && (
        <DetailsDialog
          table={table}
          allColumns={allColumns}
          visible={visible}
          onToggle={hide}
          onSetVisible={setVisible}
          onClose={() => setDetails(false)}
        />
      )}
      {profiled && <ProfileDialog tableId={table.id} column={profiled} onClose={() => setProfiled(null)} />}
      {sqlTable && <LazySqlBuilder table={sqlTable} chatId={null} onClose={() => setSqlTable(null)} />}
      {missingFile && <FileNotFoundDialog path={table.filepath ?? ""} onBack={() => navigate("/tables")} />}
    </div>
  );
}
