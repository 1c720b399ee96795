// A record kept in local storage as {"state": …, "version": 0}, whose secret fields are stored sealed
// ("v1:" text from the host's secret box), never as plain text. A sealed value that cannot be opened
// (another machine's key, altered text) loads as absent with a warning, and its stored text is kept as
// it was until the user saves that field anew.
import { protectSecret, unprotectSecret } from "../../bridge/shell";

export interface Sealer {
  seal(value: string): Promise<string>;
  open(sealed: string): Promise<string>;
}

export const hostSealer: Sealer = { seal: protectSecret, open: unprotectSecret };

const SEALED_PREFIX = "v1:";

function storage(): Storage | null {
  return typeof localStorage === "undefined" ? null : localStorage;
}

export class SealedRecord<T extends object> {
  /** Stored sealed texts that did not open: written back unchanged while their field stays absent. */
  private unopened = new Map<keyof T, string>();
  /** The last write, so writes land in the order they were asked even though sealing is asynchronous. */
  private writing: Promise<void> = Promise.resolve();

  constructor(
    readonly key: string,
    private readonly secretFields: readonly (keyof T)[],
    private readonly defaults: T,
    private readonly sealer: Sealer = hostSealer,
  ) {}

  /** The stored record over the defaults; unknown fields and wrong types fall back to the defaults. */
  async load(): Promise<T> {
    let stored: Record<string, unknown> = {};
    try {
      const text = storage()?.getItem(this.key);
      const parsed = text ? (JSON.parse(text) as { state?: unknown }) : null;
      if (parsed && typeof parsed.state === "object" && parsed.state !== null) stored = parsed.state as Record<string, unknown>;
    } catch (error) {
      console.warn(`Stored ${this.key} could not be read; using defaults:`, error instanceof Error ? error.message : error);
    }
    const record = { ...this.defaults } as Record<keyof T, unknown>;
    for (const field of Object.keys(this.defaults) as (keyof T)[]) {
      const value = stored[field as string];
      if (value === undefined) continue;
      if (this.secretFields.includes(field)) {
        record[field] = await this.openField(field, value);
      } else if (value === null || typeof value === typeof this.defaults[field] || this.defaults[field] === null) {
        record[field] = value;
      }
    }
    return record as T;
  }

  private async openField(field: keyof T, value: unknown): Promise<string | null> {
    if (typeof value !== "string" || value === "") return null;
    if (!value.startsWith(SEALED_PREFIX)) {
      // Never kept in the clear: a plain value found in storage is dropped (it is sealed again on save).
      console.warn(`A stored secret of ${this.key} was not sealed; it is ignored.`);
      return null;
    }
    try {
      return await this.sealer.open(value);
    } catch {
      console.warn(`A stored secret of ${this.key} (${String(field)}) could not be opened; it is treated as absent.`);
      this.unopened.set(field, value);
      return null;
    }
  }

  /** Writes the whole record, secrets sealed. Fails (and writes nothing) when a secret cannot be sealed. */
  save(record: T, changed: readonly (keyof T)[] = []): Promise<void> {
    for (const field of changed) this.unopened.delete(field);
    const write = this.writing.then(async () => {
      const state = { ...record } as Record<keyof T, unknown>;
      for (const field of this.secretFields) {
        const value = record[field];
        if (typeof value === "string" && value !== "") state[field] = await this.sealer.seal(value);
        else state[field] = this.unopened.get(field) ?? null;
      }
      storage()?.setItem(this.key, JSON.stringify({ state, version: 0 }));
    });
    this.writing = write.catch(() => undefined);
    return write;
  }
}
