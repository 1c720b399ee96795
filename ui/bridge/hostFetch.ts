// fetch() through the host's HTTP client, for requests to the application's own service: the page's
// own network access does not reach it, and the host applies its scope to every hop.
import { invoke } from "./invoke";

/** Options of the host's HTTP client; they travel beside the request and never become headers. */
export interface HostClientOptions {
  maxRedirections?: number;
  connectTimeout?: number;
  proxy?: unknown;
}

export type HostFetchInit = RequestInit & HostClientOptions;

interface SendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

function cancelled(): Error {
  return new Error("Request cancelled");
}

export async function hostFetch(input: string | URL | Request, init?: HostFetchInit): Promise<Response> {
  const signal = init?.signal ?? (input instanceof Request ? input.signal : undefined);
  if (signal?.aborted) throw cancelled();

  const { maxRedirections, connectTimeout, proxy, ...requestInit } = init ?? {};
  const request = new Request(input, requestInit);
  // The init's own headers win over any the request building added (such as a text body's type).
  const headers = new Headers(request.headers);
  if (init?.headers) new Headers(init.headers).forEach((value, name) => headers.set(name, value));
  const headerList: [string, string][] = [];
  headers.forEach((value, name) => headerList.push([name, String(value)]));

  const buffer = await request.arrayBuffer();
  const data = buffer.byteLength === 0 ? null : Array.from(new Uint8Array(buffer));

  if (signal?.aborted) throw cancelled();
  const rid = await invoke<number>("http:fetch", {
    clientConfig: { method: request.method, url: request.url, headers: headerList, data, maxRedirections, connectTimeout, proxy },
  });
  const cancel = () => void invoke("http:fetch_cancel", { rid }).catch(() => undefined);
  if (signal?.aborted) {
    cancel();
    throw cancelled();
  }
  signal?.addEventListener("abort", cancel, { once: true });

  let answer: SendAnswer;
  try {
    answer = await invoke<SendAnswer>("http:fetch_send", { rid });
  } catch (error) {
    signal?.removeEventListener("abort", cancel);
    throw signal?.aborted ? cancelled() : error;
  }

  const body = NULL_BODY_STATUSES.has(answer.status) ? null : bodyStream(answer.rid, signal, cancel);
  if (!body) {
    // Nothing will read this response's body: the host lets go of the transfer now.
    signal?.removeEventListener("abort", cancel);
    cancel();
  }
  // Response() refuses informational statuses; such a response is built as 200 and given its own.
  const constructible = answer.status >= 200 && answer.status <= 599;
  const response = new Response(body, {
    status: constructible ? answer.status : 200,
    statusText: answer.statusText,
    headers: answer.headers,
  });
  Object.defineProperty(response, "url", { value: answer.url });
  if (!constructible) Object.defineProperty(response, "status", { value: answer.status });
  return response;
}

// The body arrives as messages of bytes whose last byte is a flag: 1 ends the stream.
function bodyStream(rid: number, signal: AbortSignal | undefined, cancel: () => void): ReadableStream<Uint8Array> {
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      if (signal?.aborted) {
        controller.error(cancelled());
        return;
      }
      let message: number[];
      try {
        message = await invoke<number[]>("http:fetch_read_body", { rid });
      } catch (error) {
        controller.error(signal?.aborted ? cancelled() : error);
        return;
      }
      if (signal?.aborted) {
        controller.error(cancelled());
        return;
      }
      const flag = message[message.length - 1];
      const chunk = message.slice(0, -1);
      if (chunk.length > 0) controller.enqueue(new Uint8Array(chunk));
      if (flag === 1) {
        signal?.removeEventListener("abort", cancel);
        controller.close();
      }
    },
    cancel() {
      cancel();
    },
  });
}
