// @vitest-environment jsdom
// Opening a long chat against a short one, and a progress report painted with each open: chats made
// through the store layer on a real SQLite file (text, 10-step reasoning, Markdown tables), opened
// with the chat page's own load and rendered by its message list. Prints ratios; asserts nothing.
import { act, cleanup, render } from "@testing-library/react";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { it } from "vitest";
import { openChat } from "../features/chat/chatActions";
import { MessageList } from "../features/chat/MessageList";
import { useChatStore } from "../features/chat/useChatStore";
import { newMessageId } from "../store/ids";
import { useDataStore } from "../store/useDataStore";
import { installNodeHost } from "../test/support/nodeHost";

const TABLE = "| Item | Price |\n|---|---|\n" + Array.from({ length: 8 }, (_, i) => `| Item ${i} | ${i * 1.5} |`).join("\n");

async function makeChat(count: number): Promise<string> {
  const data = useDataStore.getState();
  const id = (await data.createChat(`${count} messages`))!;
  for (let i = 0; i < count; i++) {
    const kind = i % 3;
    const steps = kind === 1 ? Array.from({ length: 10 }, (_, s) => `⚙️ **evaluate** step ${s} of message ${i}`) : [];
    await data.saveMessage(
      id,
      {
        id: newMessageId(),
        type: kind === 1 ? "reasoning" : "text",
        content: kind === 2 ? `Here is the table:\n\n${TABLE}` : `Message ${i} with some **bold** text and a [link](https://x.example/${i}).`,
        isUser: i % 2 === 0,
        timestamp: "10:00",
        reasoningProgress: kind === 1 ? 100 : null,
      },
      steps,
    );
  }
  return id;
}

const none = () => undefined;

function List() {
  const messages = useChatStore((s) => s.messages);
  return <MessageList messages={messages} onGenerateTable={none} onAnalyze={none} />;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

it("chat open and progress paint, long against short", async () => {
  installNodeHost(mkdtempSync(join(tmpdir(), "orvelle-bench-chat-")));
  console.log = () => undefined;
  await useDataStore.getState().initDb();
  const short = await makeChat(20);
  const long = await makeChat(1000);

  const open = async (id: string) => {
    const start = performance.now();
    await act(async () => {
      await openChat(id);
    });
    return performance.now() - start;
  };
  const progress = async () => {
    const start = performance.now();
    act(() => useChatStore.getState().putMessage({ id: "running", type: "reasoning", content: "Processing...", isUser: false, timestamp: "", running: true, reasoningSteps: ["step"] }));
    return performance.now() - start;
  };

  const figures: Record<string, { open: number[]; paint: number[] }> = { short: { open: [], paint: [] }, long: { open: [], paint: [] } };
  for (let r = 0; r < 3; r++) {
    for (const [name, id] of [["short", short], ["long", long]] as const) {
      useChatStore.getState().resetChat();
      render(<List />);
      figures[name]!.open.push(await open(id));
      figures[name]!.paint.push(await progress());
      cleanup();
    }
  }
  const line = (what: string, s: number[], l: number[], goal: number) =>
    process.stdout.write(
      `${what.padEnd(46)} ${median(s).toFixed(1).padStart(8)} ms / ${median(l).toFixed(1).padStart(8)} ms  ratio ${(median(l) / median(s)).toFixed(2)} (goal ≤ ${goal})\n`,
    );
  line("chat open, 20 against 1,000 messages", figures.short!.open, figures.long!.open, 3);
  line("chat progress paint, 20 against 1,000 messages", figures.short!.paint, figures.long!.paint, 2);
});
