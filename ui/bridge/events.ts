// Host events ("file-opened", "deep-link-received", ...). Listening returns the unlisten operation.

export interface HostEvent<T> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;

export function listen<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten> {
  const b = window.__ORVELLE__;
  if (!b) return Promise.reject(new Error("The native host is not available"));
  return Promise.resolve(b.listen(event, (e) => handler(e as HostEvent<T>)));
}

/** A handler that must run once unsubscribes itself before running. */
export async function once<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten> {
  const unlisten = await listen<T>(event, (e) => {
    unlisten();
    handler(e);
  });
  return unlisten;
}
