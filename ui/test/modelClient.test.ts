// Catalog, resolution and model clients against a local fake of the providers' APIs.
import { beforeAll, describe, expect, it, vi } from "vitest";
import { getProviderInfo, providerCatalog } from "../agents/catalog";
import type { AgentSettings } from "../agents/settings";
import { geminiText, groqText, openaiText } from "./support/fakeProviders";
import { agentSuite } from "./support/agentSuite";

const suite = agentSuite({ gemini: false });
const fake = suite.fake;
// Modules that read build settings are loaded once the settings point at the fake.
let settings: typeof import("../agents/settings");
let selection: typeof import("../agents/modelSelection");
let client: typeof import("../agents/modelClient");
let errors: typeof import("../agents/toolkitErrors");
let ai: typeof import("ai");

beforeAll(async () => {
  settings = suite.settings;
  selection = await import("../agents/modelSelection");
  client = await import("../agents/modelClient");
  errors = await import("../agents/toolkitErrors");
  ai = await import("ai");
});

function generate(chosen: Parameters<typeof client.createModelClient>[0], extra: object = {}) {
  return errors.withToolkitErrors(() =>
    ai.generateText({ model: client.createModelClient(chosen), system: "You are helpful.", prompt: "Hi", temperature: 0.2, ...extra }),
  );
}

describe("catalog and resolution", () => {
  it("finds providers by id and nothing for empty or unknown ids", () => {
    expect(getProviderInfo("groq")?.models.map((m) => m.shortName)).toEqual(["Kimi K2", "GPT 120B", "GPT 20B"]);
    expect(getProviderInfo("orvelle")?.models).toBe(providerCatalog.gemini.models);
    for (const id of ["", null, undefined, "anthropic", "toString", "__proto__"]) expect(getProviderInfo(id)).toBeUndefined();
  });

  const cases: [string, Partial<AgentSettings>, object][] = [
    ["nothing chosen", { geminiApiKey: "g" }, { provider: null, apiKey: null, model: null }],
    ["gemini with its key", { textGenerationProvider: "gemini", geminiApiKey: "g" }, { provider: "gemini", apiKey: "g", model: "gemini-2.5-flash" }],
    ["openai without its key but with another", { textGenerationProvider: "openai", geminiApiKey: "g" }, { provider: null, apiKey: null, model: null }],
    ["groq with a chosen model", { textGenerationProvider: "groq", groqApiKey: "q", selectedGroqTextModel: "openai/gpt-oss-20b" },
      { provider: "groq", apiKey: "q", model: "openai/gpt-oss-20b" }],
    ["the service with its token", { textGenerationProvider: "orvelle", orvelleApiKey: "t" }, { provider: "orvelle", apiKey: "t", model: "gemini-2.5-flash" }],
  ];
  it.each(cases)("%s", (_, change, expected) => {
    settings.updateMemorySettings(change);
    expect(selection.resolveModelSelection()).toEqual(expected);
  });

  it("reads the settings anew on every call", () => {
    settings.updateMemorySettings({ textGenerationProvider: "openai", openaiApiKey: "o" });
    expect(selection.resolveModelSelection().model).toBe("gpt-5-mini");
    settings.updateMemorySettings({ selectedOpenAIModel: "gpt-5-nano" });
    expect(selection.resolveModelSelection().model).toBe("gpt-5-nano");
  });
});

describe("model clients", () => {
  it("Gemini: generateContent with the key header and the temperature", async () => {
    fake.script("gemini", geminiText("Hello from Gemini"));
    const result = await generate({ provider: "gemini", apiKey: "gem-key", model: "gemini-2.5-flash" });
    expect(result.text).toBe("Hello from Gemini");
    const [req] = fake.requests;
    expect(req!.path).toBe("/gemini/v1beta/models/gemini-2.5-flash:generateContent");
    expect(req!.headers["x-goog-api-key"]).toBe("gem-key");
    expect(req!.json.generationConfig.temperature).toBe(0.2);
  });

  it("OpenAI: the Responses API with a bearer key, the system prompt as a developer message and no temperature", async () => {
    fake.script("openai", openaiText("Hello from OpenAI"));
    const result = await generate({ provider: "openai", apiKey: "oa-key", model: "gpt-5-mini" });
    expect(result.text).toBe("Hello from OpenAI");
    const [req] = fake.requests;
    expect(req!.path).toBe("/openai/v1/responses");
    expect(req!.headers.authorization).toBe("Bearer oa-key");
    expect(req!.json).not.toHaveProperty("temperature");
    expect(req!.json.input[0]).toMatchObject({ role: "developer", content: "You are helpful." });
  });

  it("Groq: chat completions; an image is sent and a PDF fails before anything is sent", async () => {
    fake.script("groq", groqText("An image"));
    const image = { type: "file" as const, data: new Uint8Array([137, 80, 78, 71]), mediaType: "image/png" };
    const result = await generate({ provider: "groq", apiKey: "gq-key", model: "moonshotai/kimi-k2-instruct-0905" }, {
      prompt: undefined,
      messages: [{ role: "user", content: [{ type: "text", text: "What is this?" }, image] }],
    });
    expect(result.text).toBe("An image");
    expect(fake.requests[0]!.path).toBe("/groq/openai/v1/chat/completions");
    expect(fake.requests[0]!.headers.authorization).toBe("Bearer gq-key");
    const pdf = { type: "file" as const, data: new Uint8Array([37, 80, 68, 70]), mediaType: "application/pdf" };
    await expect(
      generate({ provider: "groq", apiKey: "gq-key", model: "openai/gpt-oss-20b" }, {
        prompt: undefined,
        messages: [{ role: "user", content: [{ type: "text", text: "Read" }, pdf] }],
      }),
    ).rejects.toThrow(/Non-image file content parts/);
    expect(fake.requests).toHaveLength(1);
  });

  it("retries 5xx answers as told by retry-after-ms, and names the attempts when giving up", async () => {
    const busy = { status: 503, headers: { "retry-after-ms": "5" }, body: { error: { code: 503, message: "overloaded", status: "UNAVAILABLE" } } };
    fake.script("gemini", busy, busy, geminiText("third time"));
    expect((await generate({ provider: "gemini", apiKey: "k", model: "gemini-2.5-flash" })).text).toBe("third time");
    expect(fake.requests).toHaveLength(3);

    fake.reset();
    fake.script("gemini", busy, busy, busy);
    await expect(generate({ provider: "gemini", apiKey: "k", model: "gemini-2.5-flash" })).rejects.toThrow(
      /^Failed after 3 attempts\. Last error: overloaded$/,
    );

    fake.reset();
    fake.script("gemini", busy, { status: 400, body: { error: { code: 400, message: "bad request", status: "INVALID_ARGUMENT" } } });
    await expect(generate({ provider: "gemini", apiKey: "k", model: "gemini-2.5-flash" })).rejects.toThrow(
      "Failed after 2 attempts with non-retryable error: 'bad request'",
    );
  });
});

describe("the service relay", () => {
  const attach = (tokens: string[]) => {
    let current: AgentSettings = { ...settings.defaultAgentSettings, textGenerationProvider: "orvelle", orvelleApiKey: "old-token" };
    const refresh = vi.fn(async () => {
      const next = tokens.shift();
      if (next === "fail") throw new Error("Failed to refresh token");
      current = { ...current, orvelleApiKey: next ?? null };
    });
    settings.attachSettingsSource({ read: () => current, refreshOrvelleApiKey: refresh });
    return refresh;
  };
  const expired = { status: 401, body: { code: "TOKEN_EXPIRED", error: "Token expired" } };

  it("rewrites the URL, sends the token and the placeholder key, and answers like Google", async () => {
    attach([]);
    fake.script("relay", geminiText("relayed"));
    const result = await generate({ provider: "orvelle", apiKey: "old-token", model: "gemini-2.5-flash" });
    expect(result.text).toBe("relayed");
    const [req] = fake.requests;
    const target = `${fake.base}/gemini/v1beta/models/gemini-2.5-flash:generateContent`;
    expect(req!.path).toBe(`/service/ai/proxy?provider=google&url=${encodeURIComponent(target)}`);
    expect(req!.headers["x-orvelle-token"]).toBe("old-token");
    expect(req!.headers["x-goog-api-key"]).toBe("orvelle-relay");
  });

  it("refreshes an expired token once and sends the same body again with the new one", async () => {
    const refresh = attach(["new-token"]);
    fake.script("relay", expired, geminiText("after refresh"));
    expect((await generate({ provider: "orvelle", apiKey: "old-token", model: "gemini-2.5-flash" })).text).toBe("after refresh");
    expect(refresh).toHaveBeenCalledTimes(1);
    const [first, second] = fake.requests;
    expect(second!.headers["x-orvelle-token"]).toBe("new-token");
    expect(second!.body).toBe(first!.body);
    expect(console.log).toHaveBeenCalledWith("Token expired, attempting refresh...");
    expect(console.log).toHaveBeenCalledWith("Token refreshed, will retry...");
  });

  it("returns a second expiry unchanged, and an answer whose refresh fails", async () => {
    attach(["new-token", "newer-token"]);
    fake.script("relay", expired, expired);
    await expect(generate({ provider: "orvelle", apiKey: "old-token", model: "gemini-2.5-flash", }, { maxRetries: 0 })).rejects.toThrow();
    expect(fake.requests).toHaveLength(2);
    expect(console.log).toHaveBeenCalledWith("Max retries exceeded");

    fake.reset();
    attach(["fail"]);
    fake.script("relay", expired);
    await expect(generate({ provider: "orvelle", apiKey: "old-token", model: "gemini-2.5-flash" }, { maxRetries: 0 })).rejects.toThrow();
    expect(fake.requests).toHaveLength(1);
    expect(console.log).toHaveBeenCalledWith("Token refresh failed:", expect.any(Error));
  });

  it("hands back an unsuccessful answer that is not JSON on the first attempt", async () => {
    attach([]);
    fake.script("relay", { status: 502, body: "<html>Bad gateway</html>" });
    await expect(generate({ provider: "orvelle", apiKey: "old-token", model: "gemini-2.5-flash" }, { maxRetries: 0 })).rejects.toThrow();
    expect(fake.requests).toHaveLength(1);
  });
});
