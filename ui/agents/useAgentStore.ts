// Run state of the three agents, with the notifications of a chat request's run.
import { create } from "zustand";
import { notify } from "../widgets/notify";
import type { AgentTurn } from "./conversation";
import { runAgentLoop, type AgentModes, type AgentResult, type Focus } from "./agentLoop";
import type { ExtractedTable } from "../store/types";
import { extractTable } from "./tableExtraction";
import { suggestTitle, TITLE_MAX_LENGTH, type TitleSuggestion } from "./titleSuggestion";
import { errorText } from "../bridge/invoke";

export type AgentKey = "browser-use" | "text-generation" | "title-suggestion";
export type AgentStatus = "idle" | "running" | "completed" | "error";

export interface AgentProgress {
  currentStep: string;
  reasoningSteps: string[];
  focus?: Focus;
  progress: number;
}

export interface AgentRunState {
  status: AgentStatus;
  progress: AgentProgress;
  error: string | null;
  result: unknown;
  startedAt: number | null;
  completedAt: number | null;
}

const idle = (): AgentRunState => ({
  status: "idle",
  progress: { currentStep: "", reasoningSteps: [], progress: 0 },
  error: null,
  result: null,
  startedAt: null,
  completedAt: null,
});

export interface BrowserAgentRequest {
  history: AgentTurn[];
  viewLabel: string;
  onUrl(url: string): void;
  onViewExists(exists: boolean): void;
  onPreview?(kind: "web" | "table"): void;
  onTable(table: ExtractedTable): boolean | void | Promise<boolean | void>;
  /** Every progress report of this run, besides the shared run state. */
  onProgress?(currentStep: string, reasoningSteps: string[], focus: Focus): void;
  modes: AgentModes;
}

interface AgentStoreState {
  agents: Record<AgentKey, AgentRunState>;
  update(key: AgentKey, change: Partial<AgentRunState>): void;
  runBrowserAgent(request: BrowserAgentRequest): Promise<AgentResult>;
  /** Extracts one table; `onFound` runs when there is one (the tools show the tables with it). */
  runTableExtraction(content: string, onFound?: () => void): Promise<ExtractedTable | null>;
  runTitleGeneration(text: string, kind: string, maxLength?: number): Promise<TitleSuggestion | null>;
}

const BROWSER_NOTIFICATION = "browser-agent";

// The newest browser run owns the "browser-use" state and its notification: a run stopped by the user
// goes on in the background, and its reports and end must not overwrite the run that replaced it.
let browserRun = 0;

// Calls of each kind under way: two extractions at once (one step's tools, or a stopped run beside a new
// one) share their record, which stays running until the last of them ends.
const running: Partial<Record<AgentKey, number>> = {};

// One short agent call in the store: running at half way, then completed with its result, or the error.
async function tracked<T>(
  update: AgentStoreState["update"],
  key: AgentKey,
  runningStep: string,
  work: () => Promise<T>,
  doneStep: (result: T) => string,
): Promise<T> {
  running[key] = (running[key] ?? 0) + 1;
  update(key, {
    status: "running",
    startedAt: Date.now(),
    error: null,
    progress: { currentStep: runningStep, reasoningSteps: [], progress: 50 },
  });
  const last = () => (running[key] = (running[key] ?? 1) - 1) === 0;
  try {
    const result = await work();
    if (!last()) return result;
    update(key, {
      status: "completed",
      result,
      completedAt: Date.now(),
      progress: { currentStep: doneStep(result), reasoningSteps: [], progress: 100 },
    });
    return result;
  } catch (error) {
    if (last()) update(key, { status: "error", error: errorText(error), completedAt: Date.now() });
    throw error;
  }
}

export const useAgentStore = create<AgentStoreState>()((set, get) => ({
  agents: { "browser-use": idle(), "text-generation": idle(), "title-suggestion": idle() },

  update(key, change) {
    set((s) => ({ agents: { ...s.agents, [key]: { ...s.agents[key], ...change } } }));
  },

  async runBrowserAgent(request) {
    const { update } = get();
    const run = ++browserRun;
    const mine = () => run === browserRun;
    notify.loading("Agent is working on your request...", { id: BROWSER_NOTIFICATION, description: "This may take a moment" });
    update("browser-use", {
      status: "running",
      startedAt: Date.now(),
      completedAt: null,
      error: null,
      progress: { currentStep: "Thinking...", reasoningSteps: [], progress: 0 },
    });
    try {
      const result = await runAgentLoop({
        history: request.history,
        viewLabel: request.viewLabel,
        onUrl: request.onUrl,
        onViewExists: request.onViewExists,
        onPreview: request.onPreview,
        onTable: (table) => request.onTable(table as ExtractedTable),
        modes: request.modes,
        onProgress: (currentStep, reasoningSteps, focus) => {
          request.onProgress?.(currentStep, reasoningSteps, focus);
          if (mine())
            update("browser-use", {
              progress: { currentStep, reasoningSteps, focus, progress: Math.min(90, reasoningSteps.length * 10) },
            });
        },
      });
      if (mine()) {
        update("browser-use", {
          status: "completed",
          result,
          completedAt: Date.now(),
          progress: { ...get().agents["browser-use"].progress, progress: 100 },
        });
        // Same id as the loading notification, whose description must not carry over.
        notify.success("Agent completed your request", { id: BROWSER_NOTIFICATION, duration: 3000, description: undefined });
      }
      return result;
    } catch (error) {
      if (mine()) {
        update("browser-use", { status: "error", error: errorText(error), completedAt: Date.now() });
        notify.error("Agent encountered an error", { id: BROWSER_NOTIFICATION, description: errorText(error), duration: 5000 });
      }
      throw error;
    }
  },

  async runTableExtraction(content, onFound) {
    const table = await tracked(
      get().update,
      "text-generation",
      "Extracting table data...",
      () => extractTable(content),
      (found) => (found ? "Table extracted" : "No table found"),
    );
    if (table) onFound?.();
    return table;
  },

  async runTitleGeneration(text, kind, maxLength = TITLE_MAX_LENGTH) {
    try {
      return await tracked(
        get().update,
        "title-suggestion",
        "Generating title...",
        () => suggestTitle(text, maxLength, kind),
        () => "Title generated",
      );
    } catch (error) {
      console.error("Title generation error:", error);
      return null;
    }
  },
}));
