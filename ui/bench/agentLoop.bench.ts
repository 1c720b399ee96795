// The agent loop's own cost per iteration (history preparation, step formatting, tool dispatch, the
// toolkit's message handling) with a model that answers at once, while the conversation holds a 2 MB
// page content. Prints figures; asserts nothing.
import { MockLanguageModelV4 } from "ai/test";
import { it } from "vitest";
import { runAgentLoop } from "../agents/agentLoop";
import { agentModes } from "../agents/agentModes";

const usage = {
  inputTokens: { total: 1, noCache: 1, cacheRead: 0, cacheWrite: 0 },
  outputTokens: { total: 1, text: 1, reasoning: 0 },
};

it("agent loop overhead per iteration", async () => {
  const page = "<p>" + "row of a long page ".repeat(2 * 1024 * 1024 / 19) + "</p>";
  (globalThis as unknown as { window: object }).window = {
    __ORVELLE__: {
      invoke: async (cmd: string) => (cmd === "get_content" ? { html: page, text: page, title: "Big", url: "https://big.example/" } : null),
      listen: () => () => undefined,
    },
  };
  console.log = () => undefined;
  let call = 0;
  const model = new MockLanguageModelV4({
    doGenerate: async () => {
      call++;
      const name = call === 1 ? "get_content" : "refresh";
      return {
        content: call >= 10 ? [{ type: "text", text: "done" }] : [{ type: "tool-call", toolCallId: `c${call}`, toolName: name, input: "{}" }],
        finishReason: { unified: call >= 10 ? "stop" : "tool-calls", raw: undefined },
        usage,
        warnings: [],
      };
    },
  });
  const runs: number[] = [];
  for (let r = 0; r < 5; r++) {
    call = 0;
    const start = performance.now();
    await runAgentLoop({
      history: [{ role: "user", content: "Read the big page" }],
      viewLabel: "bench",
      onUrl: () => undefined,
      onViewExists: () => undefined,
      onProgress: () => undefined,
      onTable: () => undefined,
      modes: agentModes,
      model,
    });
    runs.push((performance.now() - start) / 10);
  }
  runs.sort((a, b) => a - b);
  process.stdout.write(
    `${"agent loop, 2 MB page in the conversation".padEnd(46)} ${runs[2]!.toFixed(2).padStart(8)} ms per iteration  (median of 5 runs of 10; goal < 20 ms)\n`,
  );
});
