// The pages of file tables kept in memory (the 100 most recently used) and the queue that reads them
// from the host one at a time: a page the user asks for goes ahead of prefetches, and several callers
// of the same page share one read. Plain module, no React.
import { command, type TableData } from "../../bridge/commands";

export const PAGE_SIZE = 100;
export const CACHE_CAPACITY = 100;

export interface PageKey {
  /** The table's id, or its file path when it has none. */
  tableId: string;
  page: number;
  pageSize: number;
  columns: string[];
}

export type Priority = "high" | "low";

export interface PageRequest extends PageKey {
  filePath: string;
  totalRows?: number;
}

/** Reads one page from the host; tests hand in their own. */
export type PageReader = (request: PageRequest) => Promise<TableData>;

/** Reads a page from the host, past the cache and its queue. */
export const readFromHost: PageReader = (r) =>
  command("get_table_data", {
    filepath: r.filePath,
    page: r.page,
    pageSize: r.pageSize,
    ...(r.totalRows !== undefined ? { totalRows: r.totalRows } : {}),
    ...(r.columns.length > 0 ? { columnNames: r.columns } : {}),
  });

/** The cache key: the record with its columns sorted, as text. */
export function pageKey(key: PageKey): string {
  return JSON.stringify({ tableId: key.tableId, page: key.page, pageSize: key.pageSize, columns: [...key.columns].sort() });
}

interface Entry {
  data: TableData;
  lastAccess: number;
  accessCount: number;
}

interface Waiter {
  resolve(data: TableData): void;
  reject(error: unknown): void;
}

interface Queued {
  key: string;
  priority: Priority;
  request: PageRequest;
  waiters: Waiter[];
  /** The table's file version it was asked under (see dropTable). */
  version: number;
}

export class PageCache {
  private readonly entries = new Map<string, Entry>(); // in order of use, least recent first
  private readonly queue: Queued[] = [];
  private running = false;
  /** Per table, how often its pages were dropped: a read asked before is kept out of the cache. */
  private readonly versions = new Map<string, number>();
  hits = 0;
  misses = 0;

  constructor(
    private readonly read: PageReader = readFromHost,
    private readonly capacity = CACHE_CAPACITY,
  ) {}

  get size(): number {
    return this.entries.size;
  }

  get(key: PageKey): TableData | undefined {
    const k = pageKey(key);
    const entry = this.entries.get(k);
    if (!entry) {
      this.misses++;
      return undefined;
    }
    this.entries.delete(k);
    entry.lastAccess = Date.now();
    entry.accessCount++;
    this.entries.set(k, entry);
    this.hits++;
    return entry.data;
  }

  has(key: PageKey): boolean {
    return this.entries.has(pageKey(key));
  }

  /** The cached page, leaving its place in the order of use and the counts as they are. */
  peek(key: PageKey): TableData | undefined {
    return this.entries.get(pageKey(key))?.data;
  }

  set(key: PageKey, data: TableData): void {
    this.store(pageKey(key), data);
  }

  /**
   * Drops every cached page of a table (its file changed). Reads already asked for still answer their
   * callers, but their pages (read as the file was) stay out of the cache, and new requests do not join them.
   */
  dropTable(tableId: string): void {
    for (const k of [...this.entries.keys()]) if ((JSON.parse(k) as PageKey).tableId === tableId) this.entries.delete(k);
    this.versions.set(tableId, this.versionOf(tableId) + 1);
  }

  private versionOf(tableId: string): number {
    return this.versions.get(tableId) ?? 0;
  }

  /** The page from the cache, or read through the queue at the given priority. */
  fetch(request: PageRequest, priority: Priority): Promise<TableData> {
    const key = pageKey(request);
    const cached = this.entries.get(key);
    if (cached) return Promise.resolve(this.get(request)!);
    return new Promise<TableData>((resolve, reject) => {
      const waiter = { resolve, reject };
      const version = this.versionOf(request.tableId);
      const queued = this.queue.find((q) => q.key === key && q.version === version);
      if (queued) {
        queued.waiters.push(waiter);
        if (priority === "high" && queued.priority === "low") {
          queued.priority = "high";
          // Not the one being read (that one is at the front and stays until it ends).
          const at = this.queue.indexOf(queued);
          if (at > 0 || !this.running) {
            this.queue.splice(at, 1);
            this.queue.unshift(queued);
          }
        }
        return;
      }
      const entry: Queued = { key, priority, request, waiters: [waiter], version };
      if (priority === "high") this.queue.unshift(entry);
      else this.queue.push(entry);
      if (!this.running) void this.runNext();
    });
  }

  /** Low-priority reads of the pages after and before, when they exist and are not cached. */
  prefetchNeighbours(request: PageRequest, pageCount: number): void {
    for (const page of [request.page + 1, request.page - 1]) {
      if (page < 0 || page >= pageCount) continue;
      const neighbour = { ...request, page };
      if (!this.entries.has(pageKey(neighbour))) this.fetch(neighbour, "low").catch(() => undefined);
    }
  }

  /** Reads a page from the host past the cache, and puts the fresh page in it. */
  async reload(request: PageRequest): Promise<TableData> {
    const version = this.versionOf(request.tableId);
    const data = await this.read(request);
    // Pages read while the table's pages were dropped stay out, as queued reads do.
    if (version === this.versionOf(request.tableId)) this.set(request, data);
    return data;
  }

  private store(key: string, data: TableData): void {
    if (!this.entries.has(key) && this.entries.size >= this.capacity) {
      const oldest = this.entries.keys().next().value;
      if (oldest !== undefined) this.entries.delete(oldest);
    }
    const previous = this.entries.get(key);
    this.entries.delete(key);
    this.entries.set(key, { data, lastAccess: Date.now(), accessCount: previous ? previous.accessCount + 1 : 1 });
  }

  private async runNext(): Promise<void> {
    const current = this.queue[0];
    if (!current) {
      this.running = false;
      return;
    }
    this.running = true;
    try {
      const data = await this.read(current.request);
      if (current.version === this.versionOf(current.request.tableId)) this.store(current.key, data);
      for (const w of current.waiters) w.resolve(data);
    } catch (error) {
      for (const w of current.waiters) w.reject(error);
    }
    // Requests put at the front while it was read stay queued: remove this one where it now is.
    const at = this.queue.indexOf(current);
    if (at >= 0) this.queue.splice(at, 1);
    setTimeout(() => void this.runNext(), 0);
  }
}

/** The one cache of the run. */
export const pageCache = new PageCache();
