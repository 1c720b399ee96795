// The agent loop driven through the real Google adapter against a local fake of the API.
import { tool, type ModelMessage } from "ai";
import { z } from "zod";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { CARRY_MARKER, findSourceContent, prepareConversation } from "../agents/conversation";
import { toolCallStep, toolResultStep } from "../agents/steps";
import type { AgentModes } from "../agents/agentLoop";
import { geminiText, type ScriptedAnswer } from "./support/fakeProviders";
import { agentSuite } from "./support/agentSuite";

const suite = agentSuite();
const fake = suite.fake;
let loop: typeof import("../agents/agentLoop");
let settings: typeof import("../agents/settings");

beforeAll(async () => {
  loop = await import("../agents/agentLoop");
  settings = suite.settings;
});

const calls = (...list: { name: string; args?: object }[]): ScriptedAnswer => ({
  body: {
    candidates: [{ content: { role: "model", parts: list.map((c) => ({ functionCall: { name: c.name, args: c.args ?? {} } })) },
                   finishReason: "STOP", index: 0 }],
    usageMetadata: { promptTokenCount: 1, candidatesTokenCount: 1, totalTokenCount: 2 },
  },
});

function modes(ran: string[]): AgentModes {
  const tools = {
    goto: tool({
      description: "Open a URL",
      inputSchema: z.object({ url: z.string() }),
      execute: async ({ url }) => {
        ran.push(`goto ${url}`);
        return { success: true, message: `Navigated to ${url}` };
      },
    }),
    evaluate: tool({
      description: "Run a script",
      inputSchema: z.object({ script: z.string() }),
      execute: async () => {
        ran.push("evaluate");
        return { success: true, result: [["a", 1]] };
      },
    }),
  };
  return {
    browser: () => ({ system: "BROWSER PROMPT", tools }),
    file: () => ({ system: "FILE PROMPT", tools: {} }),
  };
}

const run = (ran: string[], history = [{ role: "user" as const, content: "Find prices" }], progress = vi.fn()) =>
  loop.runAgentLoop({
    history,
    viewLabel: "webview-chat-1",
    onUrl: () => undefined,
    onViewExists: () => undefined,
    onProgress: progress,
    onTable: () => undefined,
    modes: modes(ran),
  });

describe("agent loop", () => {
  it("ends after one iteration when the model answers at once", async () => {
    fake.script("gemini", geminiText("  Here you are.  "));
    const progress = vi.fn();
    const result = await run([], undefined, progress);
    expect(result).toEqual({ finalText: "Here you are.", reasoningSteps: [], toolsCalled: [] });
    expect(fake.requests).toHaveLength(1);
    expect(fake.requests[0]!.json.systemInstruction.parts[0].text).toBe("BROWSER PROMPT");
    expect(fake.requests[0]!.json.generationConfig.temperature).toBe(0.2);
    expect(progress).toHaveBeenLastCalledWith("Here you are.", [], null);
  });

  it("says it completed the actions when the model gives neither text nor calls", async () => {
    fake.script("gemini", geminiText(""));
    expect((await run([])).finalText).toBe("I've completed the requested actions.");
  });

  it("stops after exactly ten model requests; the tenth's tools ran but their results were never sent", async () => {
    for (let i = 0; i < 12; i++) fake.script("gemini", calls({ name: "goto", args: { url: `https://example.com/${i}` } }));
    const ran: string[] = [];
    const result = await run(ran);
    expect(fake.requests).toHaveLength(10);
    expect(ran).toHaveLength(10);
    expect(result.finalText.endsWith("⏱️ Reached maximum iterations. The task may not be fully complete.")).toBe(true);
    expect(result.toolsCalled).toEqual(["goto"]);
    expect(result.reasoningSteps).toHaveLength(20);
    const lastSent = JSON.stringify(fake.requests[9]!.json);
    expect(lastSent).toContain("https://example.com/8");
    expect(lastSent).not.toContain("Navigated to https://example.com/9");
  });

  it("runs parallel calls of one step, and gives rejected calls (unknown tool, arguments off the schema) a call step and their error as the result", async () => {
    fake.script(
      "gemini",
      calls({ name: "goto", args: { url: "https://a.example" } }, { name: "evaluate", args: { script: "(() => 1)()" } },
            { name: "no_such_tool", args: {} }, { name: "goto", args: { link: 3 } }),
      geminiText("Done."),
    );
    const ran: string[] = [];
    const result = await run(ran);
    expect(ran.sort()).toEqual(["evaluate", "goto https://a.example"]);
    expect(result.toolsCalled).toEqual(["goto", "evaluate", "no_such_tool"]);
    expect(result.reasoningSteps).toEqual([
      '⚙️ **goto**\n  🤖 url: "https://a.example"',
      '⚙️ **evaluate**\n  🤖 script: "(() => 1)()"',
      "⚙️ **no_such_tool**",
      "⚙️ **goto**\n  🤖 link: 3",
      "📄 **Result**\n  ✅ Success: true\n  📝 Message: Navigated to https://a.example",
      '📄 **Result**\n  ✅ Success: true\n  📊 Result: [["a",1]]',
    ]);
    const second = fake.requests[1]!.json.contents as { role: string; parts: any[] }[];
    const responses = second.flatMap((c) => c.parts).filter((p) => p.functionResponse).map((p) => p.functionResponse);
    expect(responses.map((r) => r.name)).toEqual(["goto", "evaluate", "no_such_tool", "goto"]);
    expect(JSON.stringify(responses[2].response)).toContain("The call of no_such_tool was rejected");
    expect(result.finalText).toBe("Done.");
  });

  it("carries the last result of an earlier answer into the request", async () => {
    fake.script("gemini", geminiText("ok"));
    await run([], [
      { role: "user", content: "Get the table" },
      { role: "assistant", content: "Here it is", reasoningSteps: ["⚙️ **evaluate**", '📄 **Result**\n  ✅ Success: true\n  📊 Result: [["x",1]]'] } as never,
      { role: "user", content: "Now sum it" },
    ]);
    const texts = (fake.requests[0]!.json.contents as { parts: { text?: string }[] }[]).map((c) => c.parts[0]!.text);
    expect(texts[1]).toBe(`Here it is\n ${CARRY_MARKER} ${JSON.stringify([["x", 1]], null, 2)}`);
  });

  it("fails before sending anything when no provider is usable", async () => {
    settings.updateMemorySettings({ geminiApiKey: null });
    await expect(run([])).rejects.toThrow(
      "No provider selected or API key is configured. Please select a provider and configure your API key in Settings.",
    );
    expect(fake.requests).toHaveLength(0);
  });

  it("switches to file mode for a turn with an attachment", async () => {
    fake.script("gemini", geminiText("A receipt."));
    await run([], [{ role: "user", content: [{ type: "text", text: "What is this?" }, { type: "text", text: "Filename: a.png" },
                                             { type: "file", data: new Uint8Array([137, 80, 78, 71]), mediaType: "image/png" }] } as never]);
    expect(fake.requests[0]!.json.systemInstruction.parts[0].text).toBe("FILE PROMPT");
  });
});

describe("history and sources", () => {
  it("carries nothing for a last step whose text after Result: is not JSON, and leaves steps without Result: alone", () => {
    const prepared = prepareConversation([
      { role: "assistant", content: "A", reasoningSteps: ["📄 **Result**\n  📝 Message: Result: see the page"] },
      { role: "assistant", content: "B", reasoningSteps: ["⚙️ **goto**"] },
      { role: "assistant", content: "C", reasoningSteps: ["📄 **Result**\n  📊 Result: {\"a\":1}"] },
    ]);
    expect(prepared.map((m) => m.content)).toEqual(["A", "B", `C\n ${CARRY_MARKER} {\n  "a": 1\n}`]);
  });

  it("finds the latest evaluate result, not the page content, for last_tool_content", () => {
    const conversation: ModelMessage[] = [
      { role: "user", content: "go" },
      { role: "tool", content: [{ type: "tool-result", toolCallId: "1", toolName: "evaluate", output: { type: "json", value: { rows: [1] } } }] },
      { role: "tool", content: [{ type: "tool-result", toolCallId: "2", toolName: "get_content", output: { type: "json", value: { html: "<p>" } } }] },
    ];
    expect(findSourceContent(conversation, "last_tool_content")).toBe('{\n  "rows": [\n    1\n  ]\n}');
    expect(findSourceContent(conversation, "last_user_message")).toBe("go");
    expect(findSourceContent([{ role: "user", content: [{ type: "text", text: "x" }] }], "last_user_message")).toBe("");
    expect(findSourceContent([{ role: "user", content: "x" }], "evaluate_result")).toBe("");
  });

  it("writes steps in the given forms", () => {
    expect(toolCallStep("refresh", {})).toBe("⚙️ **refresh**");
    expect(toolCallStep("goto", { url: 'a "b"', wait: 3 })).toBe('⚙️ **goto**\n  🤖 url: "a "b""\n  🤖 wait: 3');
    expect(toolResultStep({ success: false, error: "Webview not found", message: "" })).toBe(
      "📄 **Result**\n  ❌ Success: false\n  ⚠️ Error: Webview not found");
    expect(toolResultStep({ a: { b: 1 } })).toBe('📄 **Result**\n  {\n    "a": {\n      "b": 1\n    }\n  }');
    expect(toolResultStep([1, "x"])).toBe('📄 **Result**\n  [1,"x"]');
  });
});
