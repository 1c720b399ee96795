// Run state of the three agents, with the notifications of a chat request's run.
import { create } from "zustand";
import { notify } from "../bridge/notify";
import { usePreviewStore } from "../stores/usePreviewStore";
import type { AgentTurn } from "./conversation";
import { runAgentLoop, type AgentModes, type AgentResult, type Focus } from "./agentLoop";
import { extractTable, type ExtractedTable } from "./tableExtraction";
import { suggestTitle, TITLE_MAX_LENGTH, type TitleSuggestion } from "./titleSuggestion";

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
  onTable(table: ExtractedTable): void | Promise<void>;
  modes: AgentModes;
}

interface AgentStoreState {
  agents: Record<AgentKey, AgentRunState>;
  update(key: AgentKey, change: Partial<AgentRunState>): void;
  runBrowserAgent(request: BrowserAgentRequest): Promise<AgentResult>;
  runTableExtraction(content: string, switchPreview?: boolean): Promise<ExtractedTable | null>;
  runTitleGeneration(text: string, kind: string, maxLength?: number): Promise<TitleSuggestion | null>;
}

const BROWSER_NOTIFICATION = "browser-agent";
const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export const useAgentStore = create<AgentStoreState>()((set, get) => ({
  agents: { "browser-use": idle(), "text-generation": idle(), "title-suggestion": idle() },

  update(key, change) {
    set((s) => ({ agents: { ...s.agents, [key]: { ...s.agents[key], ...change } } }));
  },

  async runBrowserAgent(request) {
    const { update } = get();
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
        onTable: (table) => request.onTable(table as ExtractedTable),
        modes: request.modes,
        onProgress: (currentStep, reasoningSteps, focus) =>
          update("browser-use", {
            progress: { currentStep, reasoningSteps, focus, progress: Math.min(90, reasoningSteps.length * 10) },
          }),
      });
      update("browser-use", {
        status: "completed",
        result,
        completedAt: Date.now(),
        progress: { ...get().agents["browser-use"].progress, progress: 100 },
      });
      notify.success("Agent completed your request", { id: BROWSER_NOTIFICATION, duration: 3000 });
      return result;
    } catch (error) {
      update("browser-use", { status: "error", error: message(error), completedAt: Date.now() });
      notify.error("Agent encountered an error", { id: BROWSER_NOTIFICATION, description: message(error), duration: 5000 });
      throw error;
    }
  },

  async runTableExtraction(content, switchPreview = true) {
    const { update } = get();
    update("text-generation", {
      status: "running",
      startedAt: Date.now(),
      error: null,
      progress: { currentStep: "Extracting table data...", reasoningSteps: [], progress: 50 },
    });
    try {
      const table = await extractTable(content);
      update("text-generation", {
        status: "completed",
        result: table,
        completedAt: Date.now(),
        progress: { currentStep: table ? "Table extracted" : "No table found", reasoningSteps: [], progress: 100 },
      });
      if (table && switchPreview) usePreviewStore.getState().setPreviewType("table");
      return table;
    } catch (error) {
      update("text-generation", { status: "error", error: message(error), completedAt: Date.now() });
      throw error;
    }
  },

  async runTitleGeneration(text, kind, maxLength = TITLE_MAX_LENGTH) {
    const { update } = get();
    update("title-suggestion", {
      status: "running",
      startedAt: Date.now(),
      error: null,
      progress: { currentStep: "Generating title...", reasoningSteps: [], progress: 50 },
    });
    try {
      const suggestion = await suggestTitle(text, maxLength, kind);
      update("title-suggestion", {
        status: "completed",
        result: suggestion,
        completedAt: Date.now(),
        progress: { currentStep: "Title generated", reasoningSteps: [], progress: 100 },
      });
      return suggestion;
    } catch (error) {
      update("title-suggestion", { status: "error", error: message(error), completedAt: Date.now() });
      console.error("Title generation error:", error);
      return null;
    }
  },
}));
