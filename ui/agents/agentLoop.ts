// One run of the agent loop: model iterations that call tools until the model answers without one.
import { generateText, stepCountIs, type LanguageModel, type ModelMessage, type ToolSet } from "ai";
import { createModelClient } from "./modelClient";
import { resolveModelSelection } from "./modelSelection";
import { findSourceContent, prepareConversation, type AgentTurn, type SourceName } from "./conversation";
import { toolCallStep, toolResultStep } from "./steps";
import { withToolkitErrors } from "./toolkitErrors";
import { errorText } from "../bridge/invoke";

export const MAX_ITERATIONS = 10;
export const LOOP_TEMPERATURE = 0.2;

export type Focus = "browser" | "table" | null;

export interface AgentResult {
  finalText: string;
  reasoningSteps: string[];
  toolsCalled: string[];
}

export interface ModeSetup {
  system: string;
  tools: ToolSet;
}

/** What the tools are built from: the run's source lookup and the caller's callbacks. */
export interface ToolContext {
  viewLabel: string;
  onUrl(url: string): void;
  onViewExists(exists: boolean): void;
  /** Keeps an extracted table; false when it could not be stored. */
  onTable(table: unknown): boolean | void | Promise<boolean | void>;
  onPreview?(kind: "web" | "table"): void;
  findSourceContent(source: SourceName): string;
}

/** The two agents: the web crawling agent (browser mode) and the file analysis agent (file mode). */
export interface AgentModes {
  browser(context: ToolContext): ModeSetup;
  file(context: ToolContext): ModeSetup;
}

export interface RunOptions {
  history: AgentTurn[];
  viewLabel: string;
  onUrl(url: string): void;
  onViewExists(exists: boolean): void;
  /** Asks the screen to show the browser view or the tables; only while the run's chat is open. */
  onPreview?(kind: "web" | "table"): void;
  onProgress(current: string, steps: string[], focus: Focus): void;
  /** Keeps an extracted table; false when it could not be stored. */
  onTable(table: unknown): boolean | void | Promise<boolean | void>;
  modes: AgentModes;
  /** The model client; by default built from the settings for this run. */
  model?: LanguageModel;
}

const BROWSER_TOOLS = new Set(["goto", "goback", "goforward", "refresh", "evaluate", "get_content"]);
const TABLE_TOOLS = new Set(["generate_table", "verify_table_data", "extract_table"]);

function isFileTurn(conversation: ModelMessage[]): boolean {
  for (let i = conversation.length - 1; i >= 0; i--) {
    const m = conversation[i]!;
    if (m.role !== "user") continue;
    return Array.isArray(m.content) && m.content.some((p) => p.type === "file");
  }
  return false;
}

// A tool's return value as the model sees it: text as text, an object as JSON without undefined fields.
function toOutput(value: unknown): { type: "text"; value: string } | { type: "json"; value: any } {
  if (typeof value === "string") return { type: "text", value };
  if (value !== null && typeof value === "object") return { type: "json", value: JSON.parse(JSON.stringify(value)) };
  return { type: "text", value: String(value) };
}

// A call's arguments as sent back: an object, even for a call whose arguments did not parse.
const asInput = (input: unknown) => (input !== null && typeof input === "object" && !Array.isArray(input) ? input : {});

function rejection(call: { toolName: string; error?: unknown }): { type: "error-text"; value: string } {
  const why = call.error === undefined ? "" : ": " + errorText(call.error, "invalid call");
  return { type: "error-text", value: `The call of ${call.toolName} was rejected${why}` };
}

export async function runAgentLoop(options: RunOptions): Promise<AgentResult> {
  let model = options.model;
  if (!model) {
    const selection = resolveModelSelection();
    if (selection.provider === null)
      throw new Error("No provider selected or API key is configured. Please select a provider and configure your API key in Settings.");
    model = createModelClient(selection);
  }
  const conversation = prepareConversation(options.history);
  const context: ToolContext = {
    viewLabel: options.viewLabel,
    onUrl: options.onUrl,
    onViewExists: options.onViewExists,
    onPreview: options.onPreview,
    onTable: options.onTable,
    findSourceContent: (source) => findSourceContent(conversation, source),
  };
  const browser = options.modes.browser(context);
  const file = options.modes.file(context);

  const steps: string[] = [];
  const toolsCalled: string[] = [];
  let focus: Focus = null;
  let answer = "";
  let iteration = 0;
  while (iteration < MAX_ITERATIONS) {
    iteration++;
    const fileMode = isFileTurn(conversation);
    const mode = fileMode ? file : browser;
    console.log(`Iteration ${iteration}: ${conversation.length} messages`);
    console.log(`Using ${fileMode ? "FILE" : "BROWSER"} system prompt`);
    const step = await withToolkitErrors(() =>
      generateText({
        model: model!,
        system: mode.system,
        messages: conversation,
        tools: mode.tools,
        toolChoice: "auto",
        temperature: LOOP_TEMPERATURE,
        stopWhen: stepCountIs(1),
      }),
    );
    const calls = step.toolCalls;
    const results = step.toolResults;
    for (const call of calls) {
      if (!toolsCalled.includes(call.toolName)) toolsCalled.push(call.toolName);
      if (BROWSER_TOOLS.has(call.toolName)) focus = "browser";
      else if (TABLE_TOOLS.has(call.toolName)) focus = "table";
      steps.push(toolCallStep(call.toolName, call.input));
    }
    for (const result of results) steps.push(toolResultStep(result.output));
    if (step.text) answer += step.text;
    console.log(`Iteration ${iteration} summary: text ${step.text ? "yes" : "no"}, ${calls.length} tool calls, ${results.length} results`);
    options.onProgress(answer.trim() || "Processing...", [...steps], focus);
    if (calls.length === 0) {
      console.log(`🏁 No more tool calls after iteration ${iteration}. Task complete.`);
      break;
    }
    // A call the toolkit rejected (a tool this mode lacks, arguments off the schema) has no result of
    // its own: its error goes back as the result, since every call needs one and the model learns why.
    const answered = new Set(results.map((r) => r.toolCallId));
    conversation.push({
      role: "assistant",
      content: [
        ...(step.text ? [{ type: "text" as const, text: step.text }] : []),
        ...calls.map((c) => ({ type: "tool-call" as const, toolCallId: c.toolCallId, toolName: c.toolName, input: asInput(c.input) })),
      ],
    });
    conversation.push({
      role: "tool",
      content: [
        ...results.map((r) => ({ type: "tool-result" as const, toolCallId: r.toolCallId, toolName: r.toolName, output: toOutput(r.output) })),
        ...calls
          .filter((c) => !answered.has(c.toolCallId))
          .map((c) => ({ type: "tool-result" as const, toolCallId: c.toolCallId, toolName: c.toolName, output: rejection(c) })),
      ],
    });
  }
  if (iteration >= MAX_ITERATIONS) {
    console.log(`⏱️ Reached max iterations (${MAX_ITERATIONS}). Stopping agentic loop.`);
    answer += "\n\n⏱️ Reached maximum iterations. The task may not be fully complete.";
  }
  const finalText = answer.trim() || "I've completed the requested actions.";
  options.onProgress(finalText, [...steps], focus);
  return { finalText, reasoningSteps: steps, toolsCalled };
}
