// The one way into the native host: a command name and one argument object; the answer is the
// command's JSON result, or a rejection carrying the host's error text unchanged.

export type InvokeArgs = Record<string, unknown>;

/** `signal`: aborting it tells the host nobody waits any more; the command stops and the call rejects. */
export interface InvokeOptions {
  signal?: AbortSignal;
}

interface HostBridge {
  invoke(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
  listen(event: string, handler: (event: { event: string; payload: unknown }) => void): () => void;
}

declare global {
  interface Window {
    __ORVELLE__?: HostBridge;
  }
}

function bridge(): HostBridge {
  const b = window.__ORVELLE__;
  if (!b) throw new Error("The native host is not available");
  return b;
}

export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  try {
    return (options ? bridge().invoke(cmd, args, options) : bridge().invoke(cmd, args)) as Promise<T>;
  } catch (error) {
    return Promise.reject(error); // callers see every failure the same way: as a rejection
  }
}

/**
 * Display text of any failure: an error's message, a thrown text as it is, otherwise the value's text
 * form; `fallback` when that is empty (nothing, or an empty message).
 */
export function errorText(error: unknown, fallback = ""): string {
  const text = error instanceof Error ? error.message : error === null || error === undefined ? "" : String(error);
  return text || fallback;
}
