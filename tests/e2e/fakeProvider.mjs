// A fake AI provider on 127.0.0.1 speaking Google's Generative Language wire format, for journeys that
// point the app at it through the automation-only endpoints. Answers are scripted in order; chat-title
// requests have a queue of their own, since they run beside the agent's requests.
import { createServer } from "node:http";

const TITLE_START = "Generate a concise, descriptive title";

/** Server-side text of a provider failure in Google's form. */
export const failure = (status, message, name = "INTERNAL") => ({ status, body: { error: { code: status, message, status: name } } });

/** An answer whose only part is text (structured output is JSON in this text). */
export const text = (t) => ({ body: { candidates: [{ content: { role: "model", parts: [{ text: t }] }, finishReason: "STOP", index: 0 }] } });

/** An answer calling one tool. */
export const call = (name, args) => ({
  body: { candidates: [{ content: { role: "model", parts: [{ functionCall: { name, args } }] }, finishReason: "STOP", index: 0 }] },
});

/** Groq's OpenAI-compatible chat completion whose answer is text. */
export const groqText = (t) => ({
  body: {
    id: "chatcmpl-1", object: "chat.completion", created: 1765800000, model: "moonshotai/kimi-k2-instruct-0905",
    choices: [{ index: 0, message: { role: "assistant", content: t }, finish_reason: "stop" }],
    usage: { prompt_tokens: 10, completion_tokens: 5, total_tokens: 15 },
  },
});

/**
 * A promise to hold an answer back (`{ ...answer, hold }`) until `open()`. A `hold` may also be a
 * function, called when the request has arrived, whose promise holds the answer (a pause, say).
 */
export const gate = () => {
  let open;
  const hold = new Promise((r) => (open = r));
  return { hold, open };
};

/** The headers that let the app's page call a provider on another origin. */
export const cors = (req) => ({
  "access-control-allow-origin": req.headers.origin ?? "*",
  "access-control-allow-headers": req.headers["access-control-request-headers"] ?? "*",
  "access-control-allow-methods": "POST, OPTIONS",
  // The page asks before each new request kind once, not again every few seconds.
  "access-control-max-age": "600",
});

export const listen = (server) =>
  new Promise((r) => server.listen(0, "127.0.0.1", () => r(`http://127.0.0.1:${server.address().port}`)));

/**
 * Starts the provider. `loop` and `titles` are the scripted answers, `requests` every request seen
 * (path, whether it asked for a title, body, authorization, and `receivedAt`, the wall-clock time in
 * milliseconds at which its body had arrived). An unscripted request answers a 500.
 * `settings(base)`: the automation endpoints argument that points the app's Gemini provider here.
 */
export async function startFakeProvider() {
  const provider = { loop: [], titles: [], requests: [] };
  const server = createServer((req, res) => {
    if (req.method === "OPTIONS") return void res.writeHead(204, cors(req)).end();
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", async () => {
      const receivedAt = Date.now();
      const body = Buffer.concat(chunks).toString();
      const title = body.includes(TITLE_START);
      provider.requests.push({ path: req.url, title, body, authorization: req.headers.authorization, receivedAt });
      const answer = (title ? provider.titles : provider.loop).shift() ?? failure(500, "no scripted answer");
      if (answer.hold) await (typeof answer.hold === "function" ? answer.hold() : answer.hold);
      res.writeHead(answer.status ?? 200, { "content-type": "application/json", ...cors(req) }).end(JSON.stringify(answer.body));
    });
  });
  const base = await listen(server);
  provider.base = base;
  provider.close = () => server.close();
  /** The `--automation-endpoints=` argument: Gemini at this server, chosen, with a key. */
  provider.endpointsArgument = (more = {}) =>
    `--automation-endpoints=${JSON.stringify({
      geminiBaseUrl: `${base}/gemini/v1beta`,
      settings: { textGenerationProvider: "gemini", geminiApiKey: "test-key" },
      ...more,
    })}`;
  return provider;
}
