// A local stand-in for the AI providers' public APIs and the service's relay, on 127.0.0.1: it records
// every request and answers from a per-route script in the providers' own wire formats.
import { createServer, type IncomingHttpHeaders, type Server } from "node:http";
import type { AddressInfo } from "node:net";

export interface RecordedRequest {
  method: string;
  path: string;
  headers: IncomingHttpHeaders;
  body: string;
  json: any;
}

export interface ScriptedAnswer {
  status?: number;
  headers?: Record<string, string>;
  body: unknown;
  /** The answer is held until this settles (races of the chat). */
  hold?: Promise<unknown>;
}

/** The first words of the title request's prompt, by which the fake knows it from loop requests. */
export const TITLE_PROMPT_START = "Generate a concise, descriptive title";

export type Route = "gemini" | "openai" | "groq" | "relay";

export class FakeProviders {
  readonly requests: (RecordedRequest & { route: Route; title: boolean })[] = [];
  private scripts = new Map<Route, ScriptedAnswer[]>();
  /** Set by scriptTitles: title requests are answered from their own list, whatever the route. */
  private titles: ScriptedAnswer[] | null = null;
  private server: Server | null = null;
  base = "";

  async start(): Promise<void> {
    this.server = createServer((req, res) => {
      const chunks: Buffer[] = [];
      req.on("data", (c: Buffer) => chunks.push(c));
      req.on("end", () => {
        const path = req.url ?? "/";
        const route: Route | null = path.startsWith("/gemini/") ? "gemini" : path.startsWith("/openai/") ? "openai"
          : path.startsWith("/groq/") ? "groq" : path.startsWith("/service/ai/proxy") ? "relay" : null;
        const body = Buffer.concat(chunks).toString();
        let json: unknown = null;
        try {
          json = JSON.parse(body);
        } catch {
          json = null;
        }
        if (!route) return void res.writeHead(404).end();
        const title = this.titles !== null && body.includes(TITLE_PROMPT_START);
        this.requests.push({ route, method: req.method ?? "", path, headers: req.headers, body, json, title });
        const queue = title ? this.titles! : this.scripts.get(route);
        const answer = queue?.shift() ?? { status: 500, body: { error: "no scripted answer" } };
        const text = typeof answer.body === "string" ? answer.body : JSON.stringify(answer.body);
        const reply = () => res.writeHead(answer.status ?? 200, { "content-type": "application/json", ...answer.headers }).end(text);
        if (answer.hold) void answer.hold.finally(reply);
        else reply();
      });
    });
    await new Promise<void>((r) => this.server!.listen(0, "127.0.0.1", r));
    this.base = `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  stop(): void {
    this.server?.close();
  }

  script(route: Route, ...answers: ScriptedAnswer[]): void {
    this.scripts.set(route, [...(this.scripts.get(route) ?? []), ...answers]);
  }

  /** Answers title requests (known by their prompt) from this list, apart from the loop's requests. */
  scriptTitles(...answers: ScriptedAnswer[]): void {
    this.titles = [...(this.titles ?? []), ...answers];
  }

  /** The loop's requests, without title requests. */
  loopRequests() {
    return this.requests.filter((r) => !r.title);
  }

  reset(): void {
    this.requests.length = 0;
    this.scripts.clear();
    this.titles = null;
  }

  /** Build settings that point every provider and the service here. */
  env(): Record<string, string> {
    return {
      VITE_GEMINI_BASE_URL: `${this.base}/gemini/v1beta`,
      VITE_OPENAI_BASE_URL: `${this.base}/openai/v1`,
      VITE_GROQ_BASE_URL: `${this.base}/groq/openai/v1`,
      VITE_SERVICE_API_BASE: `${this.base}/service`,
    };
  }
}

/** A generateContent answer of Google's Generative Language API with one text part. */
export const geminiText = (text: string): ScriptedAnswer => ({
  body: {
    candidates: [{ content: { role: "model", parts: [{ text }] }, finishReason: "STOP", index: 0 }],
    usageMetadata: { promptTokenCount: 3, candidatesTokenCount: 2, totalTokenCount: 5 },
  },
});

/** A Responses API answer of OpenAI with one output text. */
export const openaiText = (text: string): ScriptedAnswer => ({
  body: {
    id: "resp_1",
    object: "response",
    created_at: 1760000000,
    status: "completed",
    model: "gpt-5-mini",
    output: [{ type: "message", id: "msg_1", status: "completed", role: "assistant", content: [{ type: "output_text", text, annotations: [] }] }],
    usage: { input_tokens: 3, output_tokens: 2, total_tokens: 5, input_tokens_details: { cached_tokens: 0 }, output_tokens_details: { reasoning_tokens: 0 } },
  },
});

/** A chat completions answer (Groq's OpenAI-compatible API). */
export const groqText = (text: string): ScriptedAnswer => ({
  body: {
    id: "chatcmpl-1",
    object: "chat.completion",
    created: 1760000000,
    model: "moonshotai/kimi-k2-instruct-0905",
    choices: [{ index: 0, message: { role: "assistant", content: text }, finish_reason: "stop" }],
    usage: { prompt_tokens: 3, completion_tokens: 2, total_tokens: 5 },
  },
});
