// The two agents of the loop: the web crawling agent and the file analysis agent.
import type { AgentModes } from "./agentLoop";
import { createAgentTools, toolsForMode } from "./browserTools";
import { BROWSER_SYSTEM_PROMPT } from "./prompts/browserPrompt";
import { FILE_SYSTEM_PROMPT } from "./prompts/filePrompt";

export const agentModes: AgentModes = {
  browser: (context) => ({
    system: BROWSER_SYSTEM_PROMPT,
    tools: toolsForMode(createAgentTools(context), "browser"),
  }),
  file: (context) => ({
    system: FILE_SYSTEM_PROMPT,
    tools: toolsForMode(createAgentTools(context), "file"),
  }),
};
