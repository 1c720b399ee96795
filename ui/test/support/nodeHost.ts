// The host's SQL and HTTP facilities for tests under Node: the same operation names, arguments,
// answers and error texts as the native host, on a real SQLite file built from the host's own
// migration files (better-sqlite3) and real HTTP requests.
import Database from "better-sqlite3";
import { createCipheriv, createDecipheriv, randomBytes } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const MIGRATIONS_DIR = join(__dirname, "../../../src/commands/database/migrations");

type Json = unknown;
type Handler = (args: Record<string, Json>) => Json | Promise<Json>;

interface Transfer {
  request: { method: string; url: string; headers: [string, string][]; data: number[] | null };
  controller: AbortController;
  reader?: ReadableStreamDefaultReader<Uint8Array>;
}

export interface NodeHost {
  invoke(cmd: string, args?: Record<string, Json>, options?: { signal?: AbortSignal }): Promise<Json>;
  listen(event: string, handler: (e: { event: string; payload: Json }) => void): () => void;
  /** Every call made, in order: the command name and its arguments. */
  calls: { cmd: string; args: Record<string, Json> }[];
  /** Calls whose caller aborted them while they ran, as the page bridge tells the host. */
  cancelled: string[];
  emit(event: string, payload: Json): void;
  handlers: Map<string, Handler>;
}

function bindable(value: Json): Json {
  if (typeof value === "boolean") return value ? 1 : 0;
  if (value !== null && typeof value === "object") return JSON.stringify(value);
  return value;
}

// "$1", "$2", ... are bound by number from the list of values.
function parameters(values: Json[] | undefined): Record<string, Json> {
  const out: Record<string, Json> = {};
  (values ?? []).forEach((v, i) => (out[String(i + 1)] = bindable(v)));
  return out;
}

function openStore(file: string): Database.Database {
  const db = new Database(file);
  db.pragma("journal_mode = WAL");
  db.pragma("foreign_keys = ON");
  const applied = db.pragma("user_version", { simple: true }) as number;
  const files = readdirSync(MIGRATIONS_DIR).filter((f) => f.endsWith(".sql")).sort();
  files.forEach((f, i) => {
    if (i < applied) return;
    db.transaction(() => {
      db.exec(readFileSync(join(MIGRATIONS_DIR, f), "utf8"));
      db.pragma(`user_version = ${i + 1}`);
    })();
  });
  return db;
}

export function createNodeHost(dataDir: string): NodeHost {
  const stores = new Map<string, Database.Database>();
  const listeners = new Map<string, Set<(e: { event: string; payload: Json }) => void>>();
  const transfers = new Map<number, Transfer>();
  let nextTransfer = 1;

  const store = (db: Json) => {
    const s = stores.get(String(db));
    if (!s) throw `${String(db)} not loaded`;
    return s;
  };
  const run = (s: Database.Database, query: string, values: Json[] | undefined) => {
    const statement = s.prepare(query);
    const params = parameters(values);
    if (statement.reader) return statement.all(params);
    const r = statement.run(params);
    return { rowsAffected: r.changes, lastInsertId: Number(r.lastInsertRowid) };
  };

  // The secret box: sealed text is "v1:" + base64(nonce || ciphertext || tag), under a key of this host.
  const secretKey = randomBytes(32);
  const seal = (plain: string) => {
    const nonce = randomBytes(12);
    const cipher = createCipheriv("aes-256-gcm", secretKey, nonce);
    const body = Buffer.concat([cipher.update(plain, "utf8"), cipher.final()]);
    return "v1:" + Buffer.concat([nonce, body, cipher.getAuthTag()]).toString("base64");
  };
  const open = (sealed: string) => {
    if (!sealed.startsWith("v1:")) throw "not a sealed value";
    const raw = Buffer.from(sealed.slice(3), "base64");
    if (raw.length < 28) throw "sealed value too short";
    const decipher = createDecipheriv("aes-256-gcm", secretKey, raw.subarray(0, 12));
    decipher.setAuthTag(raw.subarray(raw.length - 16));
    try {
      return Buffer.concat([decipher.update(raw.subarray(12, raw.length - 16)), decipher.final()]).toString("utf8");
    } catch {
      throw "the sealed value could not be opened";
    }
  };

  const handlers = new Map<string, Handler>([
    ["secrets:protect", ({ value }) => seal(String(value))],
    ["secrets:unprotect", ({ value }) => open(String(value))],
    [
      "sql:load",
      ({ db }) => {
        const name = String(db);
        if (!name.startsWith("sqlite:")) throw "only sqlite: connections are supported";
        if (!stores.has(name)) stores.set(name, openStore(join(dataDir, name.slice("sqlite:".length))));
        return name;
      },
    ],
    ["sql:execute", ({ db, query, values }) => run(store(db), String(query), values as Json[])],
    ["sql:select", ({ db, query, values }) => run(store(db), String(query), values as Json[])],
    [
      "sql:transaction",
      ({ db, statements }) => {
        const s = store(db);
        return s.transaction(() =>
          (statements as { query: string; values?: Json[] }[]).map((st) => run(s, st.query, st.values)),
        )();
      },
    ],
    [
      "sql:close",
      ({ db }) => {
        const s = stores.get(String(db));
        s?.close();
        stores.delete(String(db));
        return s !== undefined;
      },
    ],
    [
      "http:fetch",
      ({ clientConfig }) => {
        const c = clientConfig as Transfer["request"];
        const rid = nextTransfer++;
        transfers.set(rid, { request: c, controller: new AbortController() });
        return rid;
      },
    ],
    [
      "http:fetch_send",
      async ({ rid }) => {
        const t = transfers.get(Number(rid));
        if (!t) throw "unknown request";
        try {
          const r = await fetch(t.request.url, {
            method: t.request.method,
            headers: t.request.headers,
            body: t.request.data ? new Uint8Array(t.request.data) : undefined,
            signal: t.controller.signal,
          });
          t.reader = r.body?.getReader();
          const headers: [string, string][] = [];
          r.headers.forEach((v, n) => headers.push([n, v]));
          return { status: r.status, statusText: r.statusText, url: r.url, headers, rid };
        } catch {
          transfers.delete(Number(rid));
          throw t.controller.signal.aborted ? "Request cancelled" : "connection failed";
        }
      },
    ],
    [
      "http:fetch_read_body",
      async ({ rid }) => {
        const t = transfers.get(Number(rid));
        if (!t) throw "unknown request";
        try {
          const next = t.reader ? await t.reader.read() : { done: true, value: undefined };
          if (next.done) {
            transfers.delete(Number(rid));
            return [1];
          }
          return [...(next.value ?? []), 0];
        } catch {
          transfers.delete(Number(rid));
          throw t.controller.signal.aborted ? "Request cancelled" : "connection failed";
        }
      },
    ],
    [
      "http:fetch_cancel",
      ({ rid }) => {
        transfers.get(Number(rid))?.controller.abort();
        transfers.delete(Number(rid));
        return null;
      },
    ],
  ]);

  const host: NodeHost = {
    calls: [],
    cancelled: [],
    handlers,
    async invoke(cmd, args = {}, options) {
      host.calls.push({ cmd, args });
      const handler = handlers.get(cmd);
      if (!handler) throw `${cmd.includes(":") ? "operation" : "command"} ${cmd} not found`;
      // An aborted call is answered at once with the host's cancel text, whatever the handler still does.
      const aborted = new Promise<never>((_, reject) =>
        options?.signal?.addEventListener("abort", () => {
          host.cancelled.push(cmd);
          reject("Task execution error: the command was cancelled");
        }, { once: true }),
      );
      try {
        // Answers cross the bridge as JSON, as they do from the native host.
        return JSON.parse(JSON.stringify((await Promise.race([handler(args), aborted])) ?? null));
      } catch (error) {
        throw typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
      }
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)?.delete(handler);
    },
    emit(event, payload) {
      for (const h of [...(listeners.get(event) ?? [])]) h({ event, payload });
    },
  };
  return host;
}

/** Installs the host as the page's bridge (window.__ORVELLE__) for the code under test. */
export function installNodeHost(dataDir: string): NodeHost {
  const host = createNodeHost(dataDir);
  const g = globalThis as unknown as { window?: Record<string, unknown> };
  g.window = g.window ?? (globalThis as unknown as Record<string, unknown>);
  g.window.__ORVELLE__ = { invoke: host.invoke, listen: host.listen };
  return host;
}
