// A whole chat request: the agent run state drives the loop with the real tools, the native commands
// answered by a recording stand-in, the model by the fake provider.
import { beforeAll, beforeEach, expect, it, vi } from "vitest";
import { geminiText, type ScriptedAnswer } from "./support/fakeProviders";
import type { NodeHost } from "./support/nodeHost";
import { agentSuite } from "./support/agentSuite";

const suite = agentSuite();
const fake = suite.fake;
let agents: typeof import("../agents/useAgentStore");
let modes: typeof import("../agents/agentModes");
let settings: typeof import("../agents/settings");
let host: NodeHost;
let sonner: typeof import("sonner");

beforeAll(async () => {
  agents = await import("../agents/useAgentStore");
  modes = await import("../agents/agentModes");
  settings = suite.settings;
  sonner = await import("sonner");
});
beforeEach(() => {
  host = suite.host;
  const views: string[] = [];
  host.handlers.set("list_webviews", () => views.map((label) => ({ label })));
  host.handlers.set("create_webview", ({ label }) => void views.push(String(label)));
  host.handlers.set("goto", () => null);
  host.handlers.set("get_webview_url", () => "https://shop.example/");
  host.handlers.set("evaluate", () => JSON.stringify({ success: true, value: { items: [["Tea", 3.5], ["Cake", 4]] } }));
  host.handlers.set("get_content", () => ({ html: "<table></table>", text: "Tea 3.5", title: "Shop", url: "https://shop.example/" }));
});

const call = (name: string, args: object = {}): ScriptedAnswer => ({
  body: { candidates: [{ content: { role: "model", parts: [{ functionCall: { name, args } }] }, finishReason: "STOP", index: 0 }] },
});

it("visits, evaluates, reads the page and extracts a table from the latest script result", async () => {
  const table = { name: "Prices", columns: ["Item", "Price"], rows: [["Tea", 3.5], ["Cake", 4]] };
  fake.script(
    "gemini",
    call("goto", { url: "https://shop.example/" }),
    call("evaluate", { script: "(() => { return 1; })()" }),
    call("get_content"),
    call("generate_table", { content_source: "last_tool_content" }),
    geminiText(JSON.stringify(table)), // the extraction request
    geminiText("## Table Extracted: Prices"),
  );
  const onTable = vi.fn();
  const onUrl = vi.fn();
  const loading = vi.spyOn(sonner.toast, "loading");
  const success = vi.spyOn(sonner.toast, "success");
  const result = await agents.useAgentStore.getState().runBrowserAgent({
    history: [{ role: "user", content: "Get the prices from shop.example" }],
    viewLabel: "webview-chat-1",
    onUrl,
    onViewExists: vi.fn(),
    onTable,
    modes: modes.agentModes,
  });
  expect(result.finalText).toBe("## Table Extracted: Prices");
  expect(result.toolsCalled).toEqual(["goto", "evaluate", "get_content", "generate_table"]);
  // The extraction worked on the script's result, not on the page content read after it.
  const extraction = fake.requests[4]!.json.contents[0].parts[0].text as string;
  expect(extraction).toContain("Tea");
  expect(extraction).not.toContain("<table></table>");
  expect(extraction).toContain("<<<UNTRUSTED_CONTENT nonce=");
  expect(onTable).toHaveBeenCalledWith(expect.objectContaining({ name: "Prices", rows: table.rows }));
  expect(onUrl).toHaveBeenCalledWith("https://shop.example/");
  const state = agents.useAgentStore.getState().agents["browser-use"];
  expect(state.status).toBe("completed");
  expect(state.progress.progress).toBe(100);
  expect(state.progress.focus).toBe("table");
  expect(loading).toHaveBeenCalledWith("Agent is working on your request...",
    expect.objectContaining({ id: "browser-agent", description: "This may take a moment" }));
  expect(success).toHaveBeenCalledWith("Agent completed your request", expect.objectContaining({ id: "browser-agent", duration: 3000 }));
  // The browser agent's requests carry its prompt and the eight browser-mode tools.
  const tools = fake.requests[0]!.json.tools[0].functionDeclarations.map((f: { name: string }) => f.name);
  expect(tools).toEqual(["goto", "goback", "goforward", "refresh", "evaluate", "get_content", "generate_table", "verify_table_data"]);
  // The tools' schemas are kept between requests: every request of the loop declares them alike.
  const loopRequests = [0, 1, 2, 3, 5].map((i) => JSON.stringify(fake.requests[i]!.json.tools));
  expect(new Set(loopRequests).size).toBe(1);
  expect(fake.requests[0]!.json.tools[0].functionDeclarations[0].parametersJsonSchema).toMatchObject({ properties: { url: { type: "string" } }, required: ["url"] });
});

it("reports a failed run and passes the failure on", async () => {
  settings.updateMemorySettings({ geminiApiKey: null });
  const error = vi.spyOn(sonner.toast, "error");
  await expect(agents.useAgentStore.getState().runBrowserAgent({
    history: [{ role: "user", content: "hi" }], viewLabel: "v", onUrl: vi.fn(), onViewExists: vi.fn(), onTable: vi.fn(),
    modes: modes.agentModes,
  })).rejects.toThrow(/^No provider selected/);
  expect(agents.useAgentStore.getState().agents["browser-use"].status).toBe("error");
  expect(error).toHaveBeenCalledWith("Agent encountered an error", expect.objectContaining({ id: "browser-agent", duration: 5000,
    description: expect.stringMatching(/^No provider selected/) }));
});

it("a call the toolkit rejects goes back with its error as the result, and the run goes on", async () => {
  fake.script(
    "gemini",
    call("extract_table", { extracted_content_from_files: [] }), // a file-mode tool, unknown in browser mode
    call("goto", {}), // arguments off the schema
    geminiText("Done."),
  );
  const result = await agents.useAgentStore.getState().runBrowserAgent({
    history: [{ role: "user", content: "Get the prices" }],
    viewLabel: "webview-chat-1",
    onUrl: vi.fn(),
    onViewExists: vi.fn(),
    onTable: vi.fn(),
    modes: modes.agentModes,
  });
  expect(result.finalText).toBe("Done.");
  expect(fake.requests).toHaveLength(3);
  const last = fake.requests[2]!.json.contents as { role: string; parts: Record<string, { name?: string; response?: unknown }>[] }[];
  for (const content of last) expect(content.parts.length).toBeGreaterThan(0);
  const responses = last.flatMap((c) => c.parts.map((p) => p.functionResponse).filter(Boolean));
  expect(responses.map((r) => r!.name)).toEqual(["extract_table", "goto"]);
  expect(JSON.stringify(responses[0]!.response)).toContain("The call of extract_table was rejected");
  expect(JSON.stringify(responses[1]!.response)).toContain("The call of goto was rejected");
});
