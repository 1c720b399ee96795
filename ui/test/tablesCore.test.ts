// The page cache with its fetch queue, and the CSV writer: plain modules, exercised with a reader that
// answers when the test says so.
import { describe, expect, it } from "vitest";
import type { TableData } from "../bridge/commands";
import { toMinimalCsv, toQuotedCsv } from "../features/tables/csv";
import { PageCache, pageKey, type PageRequest } from "../features/tables/pageCache";

const page = (n: number, tag = ""): TableData => ({ columns: ["a"], data: { a: [`${tag}${n}`] }, total_rows: 1000, page: n, page_size: 100 });
const request = (n: number, columns: string[] = ["a"]): PageRequest => ({ tableId: "t", page: n, pageSize: 100, columns, filePath: "/f.csv" });

/** A reader whose answers the test releases one by one; it records the order of reads. */
function heldReader() {
  const reads: number[] = [];
  const pending: { n: number; done(ok: boolean): void }[] = [];
  const read = (r: PageRequest) =>
    new Promise<TableData>((resolve, reject) => {
      reads.push(r.page);
      pending.push({ n: r.page, done: (ok) => (ok ? resolve(page(r.page)) : reject(new Error(`read ${r.page} failed`))) });
    });
  const release = async (ok = true) => {
    const next = pending.shift();
    if (!next) throw new Error("no read is waiting");
    next.done(ok);
    await new Promise((r) => setTimeout(r, 5)); // the queue starts its next read on a later turn
  };
  return { read, reads, release };
}

describe("page cache", () => {
  it("keys by table, page, size and the columns in any order", () => {
    expect(pageKey(request(0, ["b", "a"]))).toBe(pageKey(request(0, ["a", "b"])));
    expect(pageKey(request(0, ["a"]))).not.toBe(pageKey(request(1, ["a"])));
  });

  it("drops the least recently used page when full, and nothing when the page is already cached", () => {
    const cache = new PageCache(async () => page(0), 100);
    for (let n = 0; n < 100; n++) cache.set(request(n), page(n));
    cache.get(request(0)); // page 0 is now the most recent
    cache.set(request(50), page(50, "again"));
    expect(cache.size).toBe(100);
    cache.set(request(100), page(100));
    expect(cache.size).toBe(100);
    expect(cache.has(request(1))).toBe(false);
    expect(cache.has(request(0))).toBe(true);
    expect(cache.get(request(50))?.data.a).toEqual(["again50"]);
    expect(cache.get(request(999))).toBeUndefined();
    expect([cache.hits, cache.misses]).toEqual([2, 1]);
  });

  it("promotes a queued prefetch that the user then asks for, and both callers get the same page", async () => {
    const reader = heldReader();
    const cache = new PageCache(reader.read);
    const first = cache.fetch(request(0), "high");
    const prefetch = cache.fetch(request(5), "low");
    const other = cache.fetch(request(6), "low");
    const asked = cache.fetch(request(5), "high");
    await reader.release();
    await reader.release();
    await reader.release();
    expect(reader.reads).toEqual([0, 5, 6]);
    expect(await prefetch).toBe(await asked);
    await first;
    await other;
  });

  it("reads a page asked for during another read next, and loses no request when the front changes", async () => {
    const reader = heldReader();
    const cache = new PageCache(reader.read);
    const a = cache.fetch(request(1), "low");
    const b = cache.fetch(request(2), "low");
    const c = cache.fetch(request(3), "high"); // goes in front of page 1 while page 1 is being read
    await reader.release();
    await reader.release();
    await reader.release();
    expect(reader.reads).toEqual([1, 3, 2]);
    expect((await Promise.all([a, b, c])).map((p) => p.page)).toEqual([1, 2, 3]);
    expect(cache.size).toBe(3);
  });

  it("fails every waiter of a failed read and goes on with the next", async () => {
    const reader = heldReader();
    const cache = new PageCache(reader.read);
    const one = cache.fetch(request(4), "low");
    const two = cache.fetch(request(4), "high");
    const next = cache.fetch(request(7), "low");
    const failed = Promise.all([expect(one).rejects.toThrow("read 4 failed"), expect(two).rejects.toThrow("read 4 failed")]);
    await reader.release(false);
    await failed;
    await reader.release();
    expect((await next).page).toBe(7);
    expect(cache.has(request(4))).toBe(false);
  });

  it("prefetches page 1 only from the first page, the one before only from the last", async () => {
    const reader = heldReader();
    const cache = new PageCache(reader.read);
    cache.prefetchNeighbours(request(0), 3);
    await reader.release();
    cache.prefetchNeighbours(request(2), 3);
    expect(reader.reads).toEqual([1]); // page 1 is cached by now
    cache.prefetchNeighbours(request(9), 10);
    await reader.release();
    expect(reader.reads).toEqual([1, 8]);
  });

  it("keeps reads asked before a table's pages were dropped out of the cache, and does not join new requests to them", async () => {
    const reader = heldReader();
    const cache = new PageCache(reader.read);
    const running = cache.fetch(request(1), "low");
    const queued = cache.fetch(request(2), "low");
    const refreshed = cache.reload(request(3)); // a Refresh's read past the cache
    cache.dropTable("t"); // the file grew: its pages are read again
    const fresh = cache.fetch(request(2), "high");
    await reader.release();
    await reader.release();
    await reader.release();
    await reader.release();
    expect(reader.reads.sort()).toEqual([1, 2, 2, 3]);
    expect((await Promise.all([running, queued, fresh, refreshed])).map((p) => p.page)).toEqual([1, 2, 2, 3]);
    expect(cache.has(request(1))).toBe(false);
    expect(cache.has(request(3))).toBe(false);
    expect(cache.has(request(2))).toBe(true);
    expect(cache.size).toBe(1);
  });

  it("answers a cached page at once, and drops a table's pages when its file changes", async () => {
    const cache = new PageCache(async () => {
      throw new Error("must not read");
    });
    cache.set(request(3), page(3));
    expect((await cache.fetch(request(3), "high")).page).toBe(3);
    cache.dropTable("t");
    expect(cache.size).toBe(0);
  });
});

describe("CSV writer", () => {
  const columns = ["name", "note", "n"];
  const rows = [
    ["plain", "a,b", 1],
    ['say "hi"', "line\nbreak", null],
    ["carriage\rreturn", "Zürich — 東京", true],
  ];
  it("quotes only what needs it, empties missing values, and ends without a line feed", () => {
    expect(toMinimalCsv(columns, rows)).toBe(
      'name,note,n\nplain,"a,b",1\n"say ""hi""","line\nbreak",\n"carriage\rreturn",Zürich — 東京,true',
    );
  });
  it("quotes every field in the chat-table form", () => {
    expect(toQuotedCsv(["a", "b"], [["x", null], ['q"', 2]])).toBe('"a","b"\n"x",""\n"q""","2"');
  });
  it("writes a header alone for no rows, and empty fields for short rows", () => {
    expect(toMinimalCsv(["a", "b"], [])).toBe("a,b");
    expect(toMinimalCsv(["a", "b"], [["only"]])).toBe("a,b\nonly,");
  });
});
