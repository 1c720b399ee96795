// The chats the chat benchmarks open: made through the store layer, every third message a 10-step
// reasoning answer and every third a Markdown table, so a long chat is as heavy as a real one.
import { newMessageId } from "../store/ids";
import { useDataStore } from "../store/useDataStore";

const TABLE = "| Item | Price |\n|---|---|\n" + Array.from({ length: 8 }, (_, i) => `| Item ${i} | ${i * 1.5} |`).join("\n");

/** The text of message `i` when it is not a table (the last message of 20 and of 1,000 is not). */
export const messageText = (i: number) => `Message ${i} with some **bold** text and a [link](https://x.example/${i}).`;

export async function makeChat(title: string, count: number): Promise<string> {
  const data = useDataStore.getState();
  const id = (await data.createChat(title))!;
  for (let i = 0; i < count; i++) {
    const kind = i % 3;
    const steps = kind === 1 ? Array.from({ length: 10 }, (_, s) => `⚙️ **evaluate** step ${s} of message ${i}`) : [];
    await data.saveMessage(
      id,
      {
        id: newMessageId(),
        type: kind === 1 ? "reasoning" : "text",
        content: kind === 2 ? `Here is the table:\n\n${TABLE}` : messageText(i),
        isUser: i % 2 === 0,
        timestamp: "10:00",
        reasoningProgress: kind === 1 ? 100 : null,
      },
      steps,
    );
  }
  return id;
}
