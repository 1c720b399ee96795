// SQL generation, chat titles and the prompts' fixed parts, against the fake provider.
import { beforeAll, describe, expect, it } from "vitest";
import { BROWSER_SYSTEM_PROMPT } from "../agents/prompts/browserPrompt";
import { FILE_SYSTEM_PROMPT } from "../agents/prompts/filePrompt";
import { SQL_ENTRY_COUNT, SQL_LISTS, SQL_SYSTEM_PROMPT } from "../agents/prompts/sqlPrompt";
import { UNTRUSTED_CONTENT_RULE } from "../agents/untrustedContent";
import { geminiText } from "./support/fakeProviders";
import { agentSuite } from "./support/agentSuite";

const suite = agentSuite();
const fake = suite.fake;
let sql: typeof import("../agents/sqlGeneration");
let titles: typeof import("../agents/titleSuggestion");
let agents: typeof import("../agents/useAgentStore");
let settings: typeof import("../agents/settings");

beforeAll(async () => {
  sql = await import("../agents/sqlGeneration");
  titles = await import("../agents/titleSuggestion");
  agents = await import("../agents/useAgentStore");
  settings = suite.settings;
});

const answer = (object: object) => geminiText(JSON.stringify(object));
const schema = { name: "Sales", columns: ["Region", "Amount"] };

describe("prompts", () => {
  it("counts 116 entries and lists them in order", () => {
    expect(SQL_ENTRY_COUNT).toBe(116);
    expect(SQL_SYSTEM_PROMPT).toContain("The following functions are available in DuckDB SQL (116 total):");
    expect(SQL_SYSTEM_PROMPT).toContain("**Table Operations**: " + SQL_LISTS.tableOperations.join(", "));
    expect(SQL_SYSTEM_PROMPT.startsWith("You are a specialized SQL query generation assistant for DuckDB SQL.")).toBe(true);
    expect(SQL_SYSTEM_PROMPT.endsWith("- Always verify that functions used are in the available DuckDB SQL function list")).toBe(true);
  });

  it("open and close the agents' prompts with a line break, and tell the browser agent that page text is data", () => {
    for (const prompt of [BROWSER_SYSTEM_PROMPT, FILE_SYSTEM_PROMPT]) {
      expect(prompt.startsWith("\nYou are an AI agent specialized in")).toBe(true);
      expect(prompt.endsWith("\n")).toBe(true);
    }
    expect(BROWSER_SYSTEM_PROMPT).toContain("\n" + UNTRUSTED_CONTENT_RULE + "\n");
  });
});

describe("SQL generation", () => {
  it("puts at most five sample rows into the prompt", () => {
    const rows = Array.from({ length: 12 }, (_, i) => [`R${i}`, i]);
    const prompt = sql.sqlUserPrompt({ ...schema, sampleRows: rows }, "total by region");
    expect(prompt).toBe([
      "Given the following table schema:", "", "", "Table Name: Sales", "Columns: Region, Amount", "",
      "Sample Data (first 5 rows):", "Row 1: R0, 0", "Row 2: R1, 1", "Row 3: R2, 2", "Row 4: R3, 3", "Row 5: R4, 4", "", "",
      "User Request: total by region", "", "Generate a SQL query that fulfills the user's request.",
    ].join("\n"));
    expect(sql.sqlUserPrompt({ ...schema, sampleRows: [] }, "x")).toBe(sql.sqlUserPrompt(schema, "x"));
    expect(sql.sqlUserPrompt({ ...schema, sampleRows: [["a", null]] }, "x")).toContain("Row 1: a, \n");
  });

  it("returns the trimmed query, or says why there is none", async () => {
    fake.script("gemini", answer({ query: "  SELECT Region, SUM(Amount) FROM data GROUP BY Region;\n" }), answer({ query: "   " }));
    expect(await sql.generateSqlQuery(schema, "total by region")).toEqual({ query: "SELECT Region, SUM(Amount) FROM data GROUP BY Region;" });
    expect(fake.requests[0]!.json.generationConfig.temperature).toBe(0.3);
    expect(await sql.generateSqlQuery(schema, "again")).toEqual({ query: null, error: { message: "Generated SQL query is empty" } });
    expect(await sql.generateSqlQuery(schema, "  ")).toEqual({
      query: null, error: { message: "No AI provider configured. Please set up an API key in settings." } });
    settings.updateMemorySettings({ geminiApiKey: null });
    expect((await sql.generateSqlQuery(schema, "x")).query).toBeNull();
    expect(fake.requests).toHaveLength(2);
  });
});

describe("titles", () => {
  it("asks with the title prompt and keeps a missing emoji as none", async () => {
    fake.script("gemini", answer({ title: "Bakery prices", emoji: "🥐" }), answer({ title: "Weather" }), answer({ title: "X", emoji: "" }));
    expect(await titles.suggestTitle("What do croissants cost?")).toEqual({ title: "Bakery prices", emoji: "🥐" });
    expect(fake.requests[0]!.json.contents[0].parts[0].text.split("\n")[0]).toBe(
      'Generate a concise, descriptive title for a chat conversation based on this user message: "What do croissants cost?"');
    expect(fake.requests[0]!.json.contents[0].parts[0].text).toContain("- Be clear and descriptive (max 20 characters)");
    expect(await titles.suggestTitle("weather?")).toEqual({ title: "Weather", emoji: null });
    expect(await titles.suggestTitle("x")).toEqual({ title: "X", emoji: null });
  });

  it("records the run and gives nothing on failure", async () => {
    fake.script("gemini", { status: 400, body: { error: { code: 400, message: "bad", status: "INVALID_ARGUMENT" } } });
    expect(await agents.useAgentStore.getState().runTitleGeneration("hi", "chat")).toBeNull();
    expect(console.error).toHaveBeenCalledWith("Error generating chat title:", expect.anything());
    expect(agents.useAgentStore.getState().agents["title-suggestion"]).toMatchObject({ status: "completed",
      progress: { currentStep: "Title generated", progress: 100 } });
  });
});
