// Sending in a chat, end to end below the screen: the real chat store and controller, the real store on
// SQLite through the host stand-in, the agent loop against the fake providers.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { geminiText, type ScriptedAnswer } from "./support/fakeProviders";
import { agentSuite } from "./support/agentSuite";

const suite = agentSuite();
const fake = suite.fake;
let chatStore: typeof import("../features/chat/useChatStore");
let send: typeof import("../features/chat/sendMessage");
let actions: typeof import("../features/chat/chatActions");
let data: typeof import("../store/useDataStore");
let db: typeof import("../store/useDBStore");
let browser: typeof import("../features/chat/useBrowserStore");
let agents: typeof import("../agents/useAgentStore");
let sonner: typeof import("sonner");

beforeAll(async () => {
  chatStore = await import("../features/chat/useChatStore");
  send = await import("../features/chat/sendMessage");
  actions = await import("../features/chat/chatActions");
  data = await import("../store/useDataStore");
  db = await import("../store/useDBStore");
  browser = await import("../features/chat/useBrowserStore");
  agents = await import("../agents/useAgentStore");
  sonner = await import("sonner");
});

beforeEach(async () => {
  const host = suite.host;
  const views: string[] = [];
  host.handlers.set("list_webviews", () => views.map((label) => ({ label })));
  host.handlers.set("create_webview", ({ label }) => void views.push(String(label)));
  host.handlers.set("goto", () => null);
  host.handlers.set("get_webview_url", () => "https://shop.example/");
  host.handlers.set("evaluate", () => JSON.stringify({ success: true, value: [["Tea", 3.5]] }));
  host.handlers.set("fs:stat", () => ({ size: 4, isFile: true, isDirectory: false }));
  host.handlers.set("fs:read_file_base64", () => Buffer.from([1, 2, 3, 4]).toString("base64"));
  data.useDataStore.setState({ chats: [], error: null });
  await data.useDataStore.getState().initDb();
  actions.resetConversation();
  chatStore.useChatStore.setState({ isProcessing: false });
});
afterEach(async () => {
  await db.useDBStore.getState().close();
});

const chat = () => chatStore.useChatStore.getState();
const context = { goToAccount: vi.fn() };
const call = (name: string, args: object = {}): ScriptedAnswer => ({
  body: { candidates: [{ content: { role: "model", parts: [{ functionCall: { name, args } }] }, finishReason: "STOP", index: 0 }] },
});
const titleAnswer = (title: string, emoji?: string) => geminiText(JSON.stringify(emoji ? { title, emoji } : { title }));
const stored = async (chatId: string) => db.useDBStore.getState().chatMessages.findByChatId(chatId);
const storedSteps = async (chatId: string) => {
  const ids = (await stored(chatId)).map((m) => m.id);
  return ids.length ? db.useDBStore.getState().reasoningSteps.findByMessageIds(ids) : [];
};
const rows = () => db.useDBStore.getState().chats.findAll();
/** A promise and its release, for answers the fake holds. */
const gate = () => {
  let open!: () => void;
  const hold = new Promise<void>((r) => (open = r));
  return { hold, open };
};
const until = async (check: () => boolean | Promise<boolean>, ms = 5000) => {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error("timed out waiting");
    await new Promise((r) => setTimeout(r, 10));
  }
};
const errorTitles = () => vi.mocked(sonner.toast.error).mock.calls.map((c) => c[0]);

beforeEach(() => {
  vi.spyOn(sonner.toast, "error").mockClear();
});

describe("sending", () => {
  interface Case {
    name: string;
    settings?: Record<string, unknown>;
    title?: string;
    loop: ScriptedAnswer[];
    titles?: ScriptedAnswer[];
    expectTitle: string;
    expectEmoji: string | null;
    expectTypes: string[];
    expectProgress: (number | null)[];
    expectSteps: number;
    expectTitleRequests: number;
  }
  const cases: Case[] = [
    {
      name: "first message, an answer without steps: stored as text, titled with emoji",
      loop: [geminiText("Hello there")],
      titles: [titleAnswer("Greetings", "👋")],
      expectTitle: "Greetings",
      expectEmoji: "👋",
      expectTypes: ["text", "text"],
      expectProgress: [null, null],
      expectSteps: 0,
      expectTitleRequests: 1,
    },
    {
      name: "an answer with steps: stored as reasoning with progress 100 and its steps",
      loop: [call("goto", { url: "https://shop.example/" }), geminiText("Visited")],
      titles: [titleAnswer("Shop visit")],
      expectTitle: "Shop visit",
      expectEmoji: null,
      expectTypes: ["text", "reasoning"],
      expectProgress: [null, 100],
      expectSteps: 2,
      expectTitleRequests: 1,
    },
    {
      name: "a title set before the first send: the row has it and no title is asked for",
      title: "My own",
      loop: [geminiText("Fine")],
      titles: [],
      expectTitle: "My own",
      expectEmoji: null,
      expectTypes: ["text", "text"],
      expectProgress: [null, null],
      expectSteps: 0,
      expectTitleRequests: 0,
    },
    {
      name: "a failed title request: the chat stays untitled, nothing shown",
      loop: [geminiText("Fine")],
      titles: [{ status: 500, body: { error: { code: 500, message: "down", status: "INTERNAL" } } }],
      expectTitle: "Untitled Chat",
      expectEmoji: null,
      expectTypes: ["text", "text"],
      expectProgress: [null, null],
      expectSteps: 0,
      expectTitleRequests: 1,
    },
  ];
  it.each(cases)("$name", async (c) => {
    fake.script("gemini", ...c.loop);
    fake.scriptTitles(...(c.titles ?? []));
    if (c.title) chat().setChatTitle(c.title);
    await send.sendMessage("Hi", context);
    await until(() => fake.requests.filter((r) => r.title).length === c.expectTitleRequests);
    await until(() => chat().chatTitle === c.expectTitle);
    const id = chat().currentChatId!;
    expect((await rows()).map((r) => r.title)).toEqual([c.expectTitle]);
    await until(async () => (await rows())[0]!.emoji === c.expectEmoji);
    const messages = await stored(id);
    expect(messages.map((m) => m.type)).toEqual(c.expectTypes);
    expect(messages.map((m) => m.is_user)).toEqual([1, 0]);
    expect(messages.map((m) => m.reasoning_progress)).toEqual(c.expectProgress);
    expect(messages.map((m) => [m.provider, m.model_name])).toEqual([[null, null], ["gemini", "gemini-2.5-flash"]]);
    expect(await storedSteps(id)).toHaveLength(c.expectSteps);
    // On screen: the welcome message, the question, the answer in the placeholder's place.
    expect(chat().messages.map((m) => m.content)).toEqual([expect.stringContaining("Hello! 👋"), "Hi", c.loop.length > 1 ? "Visited" : c.loop[0] === undefined ? "" : expect.any(String)]);
    expect(chat().messages.at(-1)!.id).toBe(messages[1]!.id);
    expect(chat().messages.some((m) => m.running)).toBe(false);
    expect(chat().isProcessing).toBe(false);
    // The first request carries the welcome message as the first assistant turn, then the question.
    const first = fake.loopRequests()[0]!.json.contents;
    expect(first.map((t: { role: string }) => t.role)).toEqual(["model", "user"]);
    expect(first[1].parts[0].text).toBe("Hi");
  });

  it("asks for a title only for the first message", async () => {
    fake.scriptTitles(titleAnswer("Greetings"));
    fake.script("gemini", geminiText("one"), geminiText("two"));
    await send.sendMessage("Hi", context);
    await until(() => chat().chatTitle === "Greetings");
    chat().setChatTitle("Untitled Chat");
    await send.sendMessage("Again", context);
    expect(fake.requests.filter((r) => r.title)).toHaveLength(1);
    expect(fake.loopRequests()[1]!.json.contents.map((t: { parts: { text: string }[] }) => t.parts[0]!.text)).toEqual([
      expect.stringContaining("Hello! 👋"),
      "Hi",
      "one",
      "Again",
    ]);
  });

  it("without a provider: the message is kept and stored, nothing is sent", async () => {
    suite.settings.resetMemorySettings();
    await send.sendMessage("Hi", context);
    expect(errorTitles()).toEqual(["Text generation provider not configured"]);
    const options = vi.mocked(sonner.toast.error).mock.calls[0]![1] as { description: string; action: { label: string; onClick(): void } };
    expect(options.description).toBe("Please visit Account settings to configure your API keys and provider.");
    expect(options.action.label).toBe("Go to Account");
    options.action.onClick();
    expect(context.goToAccount).toHaveBeenCalled();
    expect((await stored(chat().currentChatId!)).map((m) => m.content)).toEqual(["Hi"]);
    expect(chat().messages.at(-1)!.content).toBe("Hi");
    expect(fake.requests).toHaveLength(0);
    expect(chat().isProcessing).toBe(false);
  });

  it.each([
    ["gemini", "Gemini API key not configured"],
    ["openai", "OpenAI API key not configured"],
    ["groq", "groq API key not configured"],
    ["orvelle", "orvelle API key not configured"],
  ])("a chosen %s without its key: %s", async (provider, title) => {
    suite.settings.resetMemorySettings();
    suite.settings.updateMemorySettings({ textGenerationProvider: provider as "gemini" });
    await send.sendMessage("Hi", context);
    expect(errorTitles()).toEqual([title]);
    const options = vi.mocked(sonner.toast.error).mock.calls[0]![1] as { description: string };
    expect(options.description).toBe("Please visit Account settings to configure your API key.");
    expect(fake.loopRequests()).toHaveLength(0);
    expect(chat().isProcessing).toBe(false);
    expect((await stored(chat().currentChatId!)).map((m) => m.content)).toEqual(["Hi"]);
  });

  it("a chat row that cannot be made: no Processing... left, input free", async () => {
    const execute = suite.host.handlers.get("sql:execute")!;
    suite.host.handlers.set("sql:execute", (args) => {
      if (String(args.query).startsWith("INSERT INTO chats")) throw "disk I/O error";
      return execute(args);
    });
    fake.scriptTitles();
    await send.sendMessage("Hi", context);
    expect(errorTitles()).toContain("Failed to create chat");
    expect(chat().messages.map((m) => m.content)).toEqual([expect.stringContaining("Hello! 👋"), "Hi"]);
    expect(chat().isProcessing).toBe(false);
    expect(fake.loopRequests()).toHaveLength(0);
  });

  it("the answer goes through the provider's error: notification and a stored error message", async () => {
    fake.scriptTitles();
    fake.script("gemini", { status: 400, body: { error: { code: 400, message: "Bad request body", status: "INVALID_ARGUMENT" } } });
    await send.sendMessage("Hi", context);
    const messages = await stored(chat().currentChatId!);
    expect(messages.map((m) => m.type)).toEqual(["text", "text"]);
    expect(messages[1]!.content).toMatch(/^Sorry, I encountered an error while processing your request: .*Bad request body/);
    expect(chat().messages.at(-1)!.content).toBe(messages[1]!.content);
    expect(chat().messages.some((m) => m.content === "Processing...")).toBe(false);
    expect(errorTitles()).toContain("Agent encountered an error");
    expect(chat().isProcessing).toBe(false);
  });

  it("progress replaces the answer's message while the run goes on; the answer bears the time it came", async () => {
    const g = gate();
    fake.scriptTitles();
    fake.script("gemini", call("goto", { url: "https://shop.example/" }), { ...geminiText("Done"), hold: g.hold });
    const clock = vi.spyOn(Date.prototype, "toLocaleTimeString").mockReturnValue("10:00");
    const sending = send.sendMessage("Go", context);
    await until(() => chat().messages.at(-1)!.type === "reasoning");
    const live = chat().messages.at(-1)!;
    expect(live.running).toBe(true);
    expect(live.content).toBe("Processing...");
    expect(live.reasoningSteps).toHaveLength(2);
    expect(live.reasoningSteps![0]).toContain("goto");
    expect(agents.useAgentStore.getState().agents["browser-use"].progress.progress).toBe(20);
    expect(browser.useBrowserStore.getState().urls[chat().currentChatId!]).toBe("https://shop.example/");
    expect(live.timestamp).toBe("10:00");
    clock.mockReturnValue("10:07");
    g.open();
    await sending;
    clock.mockRestore();
    expect(chat().messages.at(-1)).toMatchObject({ id: live.id, content: "Done", type: "reasoning", reasoningProgress: 100, toolsCalled: ["goto"], timestamp: "10:07" });
  });

  it("tables the agent reports are shown and stored with the sending chat at once", async () => {
    fake.scriptTitles();
    fake.script(
      "gemini",
      call("evaluate", { script: "1" }),
      call("generate_table", { content_source: "evaluate_result" }),
      geminiText(JSON.stringify({ name: "Prices", columns: ["Item", "Price"], rows: [["Tea", 3.5]] })),
      geminiText("## Prices"),
    );
    await send.sendMessage("Get prices", context);
    const id = chat().currentChatId!;
    expect(chat().tables).toHaveLength(1);
    expect(chat().tables[0]!.id).toMatch(/^table-\d+-[a-z0-9]{1,9}$/);
    const tables = await db.useDBStore.getState().tablesData.findByChatId(id);
    expect(tables.map((t) => [t.id, t.name, JSON.parse(t.rows_json)])).toEqual([[chat().tables[0]!.id, "Prices", [["Tea", 3.5]]]]);
    expect(chat().messages.at(-1)!.toolsCalled).toEqual(["evaluate", "generate_table"]);
  });
});

describe("attachments", () => {
  it("IMG_1.JPG: inline image/jpeg, the text and its file name; the next message goes without it", async () => {
    fake.scriptTitles(titleAnswer("Receipt"));
    fake.script("gemini", geminiText("A receipt"), geminiText("Plain"));
    chat().setAttachment({ path: "/home/u/Pictures/IMG_1.JPG", name: "IMG_1.JPG", type: "image" });
    await send.sendMessage("Extract table data from this image", context);
    const turn = fake.loopRequests()[0]!.json.contents.at(-1);
    expect(turn.parts).toEqual([
      { text: "Extract table data from this image" },
      { text: "Filename: IMG_1.JPG" },
      { inlineData: { mimeType: "image/jpeg", data: Buffer.from([1, 2, 3, 4]).toString("base64") } },
    ]);
    const id = chat().currentChatId!;
    const first = (await stored(id))[0]!;
    expect(first.type).toBe("text_file");
    expect(JSON.parse(first.content)).toEqual({ text: "Extract table data from this image", files: [{ filepath: "/home/u/Pictures/IMG_1.JPG", filename: "IMG_1.JPG", fileType: "image" }] });
    // The title comes from the typed text alone.
    expect(fake.requests.find((r) => r.title)!.body).toContain("Extract table data from this image");
    expect(chat().attachment).toBeNull();
    await send.sendMessage("And now?", context);
    const next = fake.loopRequests()[1]!.json.contents;
    expect(next.at(-1).parts).toEqual([{ text: "And now?" }]);
    // A "text_file" message is not part of the history.
    expect(next.some((t: { parts: { text?: string }[] }) => t.parts.some((p) => p.text?.includes("files")))).toBe(false);
  });

  it("the file is read as it is attached: the send takes those bytes, or reads a file changed since", async () => {
    const reads = () => suite.host.calls.filter((c) => c.cmd === "fs:read_file_base64").length;
    let modified = 1000;
    let bytes = [1, 2, 3, 4];
    suite.host.handlers.set("fs:stat", () => ({ size: 4, isFile: true, isDirectory: false, modified }));
    suite.host.handlers.set("fs:read_file_base64", () => Buffer.from(bytes).toString("base64"));
    fake.scriptTitles(titleAnswer("Receipt"));
    fake.script("gemini", geminiText("One"), geminiText("Two"));
    const inline = (n: number) => fake.loopRequests()[n]!.json.contents.at(-1).parts.at(-1).inlineData.data;

    const before = reads();
    chat().setAttachment({ path: "/x/a.png", name: "a.png", type: "image" });
    await vi.waitFor(() => expect(reads()).toBe(before + 1));
    await send.sendMessage("Read it", context);
    expect(reads()).toBe(before + 1);
    expect(inline(0)).toBe(Buffer.from([1, 2, 3, 4]).toString("base64"));

    chat().setAttachment({ path: "/x/a.png", name: "a.png", type: "image" });
    await vi.waitFor(() => expect(reads()).toBe(before + 2));
    modified = 2000;
    bytes = [5, 6, 7, 8];
    await send.sendMessage("Read it again", context);
    expect(reads()).toBe(before + 3);
    expect(inline(1)).toBe(Buffer.from([5, 6, 7, 8]).toString("base64"));
  });

  it.each([
    ["a read failure", () => suite.host.handlers.set("fs:read_file_base64", () => { throw "failed to open file /x/gone.png"; }), "failed to open file /x/gone.png"],
    ["a vanished file", () => suite.host.handlers.set("fs:stat", () => { throw "failed to read file facts /x/gone.png: no such file"; }), "no such file"],
    ["a file over 50 MB", () => suite.host.handlers.set("fs:stat", () => ({ size: 50 * 1024 * 1024 + 1, isFile: true })), "gone.png is larger than 50 MB"],
  ])("%s: a clear error, nothing sent, the message kept, input free", async (_name, arrange, text) => {
    arrange();
    fake.scriptTitles();
    chat().setAttachment({ path: "/x/gone.png", name: "gone.png", type: "image" });
    await send.sendMessage("Read it", context);
    expect(fake.loopRequests()).toHaveLength(0);
    expect(chat().isProcessing).toBe(false);
    const messages = await stored(chat().currentChatId!);
    expect(messages.map((m) => m.type)).toEqual(["text_file", "text"]);
    expect(messages[1]!.content).toContain("Sorry, I encountered an error while processing your request: ");
    expect(messages[1]!.content).toContain(text);
    expect(errorTitles()).toContain("Failed to read file");
    if (text.includes("50 MB")) expect(suite.host.calls.some((c) => c.cmd === "fs:read_file_base64")).toBe(false);
  });

  it("Groq with a PDF: the refusal ends as a stored error message", async () => {
    suite.settings.updateMemorySettings({ textGenerationProvider: "groq", groqApiKey: "g" });
    fake.scriptTitles();
    chat().setAttachment({ path: "/x/doc.pdf", name: "doc.pdf", type: "pdf" });
    await send.sendMessage("Summarize this pdf", context);
    // Groq's adapter takes images only: the request fails before it is sent.
    expect(fake.loopRequests()).toHaveLength(0);
    const messages = await stored(chat().currentChatId!);
    expect(messages.map((m) => m.type)).toEqual(["text_file", "text"]);
    expect(messages[1]!.content).toMatch(/^Sorry, I encountered an error while processing your request: /);
    expect(messages[1]!.content).toContain("Non-image file content parts");
    expect(chat().isProcessing).toBe(false);
  });
});

describe("races", () => {
  it("a: a run stays with its chat; reopened mid-run, its message shows again at the end", async () => {
    const g = gate();
    fake.scriptTitles();
    fake.script("gemini", call("goto", { url: "https://shop.example/" }), { ...geminiText("A's answer"), hold: g.hold });
    const sending = send.sendMessage("In A", context);
    await until(() => chat().messages.at(-1)!.type === "reasoning");
    const a = chat().currentChatId!;
    actions.resetConversation();
    const b = await data.useDataStore.getState().createChat("B");
    await actions.openChat(b!);
    expect(chat().messages).toEqual([]);
    await actions.openChat(a);
    expect(chat().messages.map((m) => m.content)).toEqual(["In A", "Processing..."]);
    expect(chat().messages.at(-1)!.running).toBe(true);
    await actions.openChat(b!);
    g.open();
    await sending;
    expect(chat().currentChatId).toBe(b);
    expect(chat().messages).toEqual([]);
    expect((await stored(a)).map((m) => m.content)).toEqual(["In A", "A's answer"]);
    expect(await stored(b!)).toEqual([]);
    // A running message is never part of a snapshot.
    await actions.openChat(a);
    expect(chat().messages.map((m) => m.content)).toEqual(["In A", "A's answer"]);
  });

  it("a: a run that ends while its chat is being opened shows its answer there", async () => {
    const g = gate();
    fake.scriptTitles();
    fake.script("gemini", { ...geminiText("A's answer"), hold: g.hold });
    const sending = send.sendMessage("In A", context);
    await until(() => fake.loopRequests().length === 1);
    const a = chat().currentChatId!;
    actions.resetConversation();
    // The load reads A before its answer is written, and applies what it read after.
    const select = suite.host.handlers.get("sql:select")!;
    const reads = gate();
    let holding = true;
    suite.host.handlers.set("sql:select", async (args) => {
      const rows = await select(args);
      if (holding && String(args.query).includes("FROM chat_messages")) await reads.hold;
      return rows;
    });
    const opening = actions.openChat(a);
    await new Promise((r) => setTimeout(r, 20));
    g.open();
    await sending;
    holding = false;
    reads.open();
    await opening;
    expect(chat().currentChatId).toBe(a);
    expect(chat().messages.map((m) => m.content)).toEqual(["In A", "A's answer"]);
  });

  it("a: a running message is not part of a new send's history", () => {
    const history = send.historyForTest([
      { id: "1", type: "text", content: "Q", isUser: true, timestamp: "" },
      { id: "2", type: "text", content: "Processing...", isUser: false, timestamp: "", running: true },
    ]);
    expect(history.map((t) => t.content)).toEqual(["Q"]);
  });

  it("b: after Stop the newest run owns processing and the run state; the old answer lands under its question", async () => {
    const one = gate();
    const two = gate();
    fake.scriptTitles();
    fake.script("gemini", { ...geminiText("Answer 1"), hold: one.hold }, { ...geminiText("Answer 2"), hold: two.hold });
    const first = send.sendMessage("Question 1", context);
    await until(() => fake.loopRequests().length === 1);
    send.stopProcessing();
    expect(chat().isProcessing).toBe(false);
    const second = send.sendMessage("Question 2", context);
    await until(() => fake.loopRequests().length === 2);
    one.open();
    await first;
    expect(chat().isProcessing).toBe(true);
    expect(agents.useAgentStore.getState().agents["browser-use"].status).toBe("running");
    // The chat is still running, and reopened it shows the second answer still going.
    const id = chat().currentChatId!;
    expect(browser.useBrowserStore.getState().running[id]).toBe(true);
    await actions.openChat(id);
    expect(chat().messages.map((m) => m.content)).toEqual(["Question 1", "Answer 1", "Question 2", "Processing..."]);
    two.open();
    await second;
    expect(browser.useBrowserStore.getState().running[id]).toBe(false);
    expect(chat().isProcessing).toBe(false);
    expect(chat().messages.map((m) => m.content)).toEqual(["Question 1", "Answer 1", "Question 2", "Answer 2"]);
    // Stored in the order they took on screen, though answer 1 was written last.
    const rows = (await stored(chat().currentChatId!)).map((m) => m.content);
    expect(rows).toEqual(["Question 1", "Answer 1", "Question 2", "Answer 2"]);
    const again = chat().currentChatId!;
    await actions.openChat(again);
    expect(chat().messages.some((m) => m.content === "Processing...")).toBe(false);
  });

  it("c: a late title renames only its own chat, and only while untitled", async () => {
    const g = gate();
    fake.scriptTitles({ ...titleAnswer("Late title", "🐢"), hold: g.hold });
    fake.script("gemini", geminiText("ok"));
    await send.sendMessage("Hi", context);
    const a = chat().currentChatId!;
    await actions.newChatNow();
    const b = chat().currentChatId!;
    expect(b).not.toBe(a);
    g.open();
    await until(async () => (await rows()).find((r) => r.id === a)!.title === "Late title");
    expect((await rows()).find((r) => r.id === a)!.emoji).toBe("🐢");
    expect((await rows()).find((r) => r.id === b)!.title).toBe("Untitled Chat");
    expect(chat().chatTitle).toBe("Untitled Chat");
    expect(data.useDataStore.getState().chats.find((c) => c.id === a)!.title).toBe("Late title");
  });

  it("c: a late title leaves a chat the user has renamed meanwhile", async () => {
    const g = gate();
    fake.scriptTitles({ ...titleAnswer("Late title"), hold: g.hold });
    fake.script("gemini", geminiText("ok"));
    await send.sendMessage("Hi", context);
    chat().setChatTitle("Mine");
    g.open();
    await until(() => fake.requests.some((r) => r.title));
    await new Promise((r) => setTimeout(r, 100));
    expect(chat().chatTitle).toBe("Mine");
  });

  it("title and emoji writes land in the order they were made", async () => {
    await actions.newChatNow();
    const id = chat().currentChatId!;
    const execute = suite.host.handlers.get("sql:execute")!;
    suite.host.handlers.set("sql:execute", async (args) => {
      // The first write (title, no emoji yet) is the slow one.
      if (String(args.query).startsWith("UPDATE chats") && (args.values as unknown[]).includes(null))
        await new Promise((r) => setTimeout(r, 150));
      return execute(args);
    });
    chat().setChatTitle("Fruit prices");
    chat().setChatEmoji("🍎");
    await until(async () => (await rows())[0]!.emoji === "🍎" && data.useDataStore.getState().chats[0]!.emoji === "🍎");
    await new Promise((r) => setTimeout(r, 200));
    expect((await rows()).map((r) => [r.id, r.title, r.emoji])).toEqual([[id, "Fruit prices", "🍎"]]);
    expect(data.useDataStore.getState().chats.map((r) => r.emoji)).toEqual(["🍎"]);
  });

  it("d: a double Enter makes one chat row and one run", async () => {
    fake.scriptTitles();
    fake.script("gemini", geminiText("once"), geminiText("twice"));
    await Promise.all([send.sendMessage("Hi", context), send.sendMessage("Hi", context)]);
    expect(await rows()).toHaveLength(1);
    expect(fake.loopRequests()).toHaveLength(1);
    expect(chat().messages.map((m) => m.content).slice(1)).toEqual(["Hi", "once"]);
  });

  it("e: of two quick clicks in the chat list only the last load is applied", async () => {
    const a = (await data.useDataStore.getState().createChat("A"))!;
    const b = (await data.useDataStore.getState().createChat("B"))!;
    const select = suite.host.handlers.get("sql:select")!;
    suite.host.handlers.set("sql:select", async (args) => {
      if ((args.values as unknown[] | undefined)?.includes(a)) await new Promise((r) => setTimeout(r, 150));
      return select(args);
    });
    await Promise.all([actions.openChat(a), actions.openChat(b)]);
    expect(chat().currentChatId).toBe(b);
    expect(chat().chatTitle).toBe("B");
  });

  it("f: an open chat whose row is gone gets a new row on the next send", async () => {
    fake.script("gemini", geminiText("kept"));
    fake.scriptTitles();
    chat().loadChat("gone-chat", "Old", null, [], []);
    await send.sendMessage("Still there?", context);
    const id = chat().currentChatId!;
    expect(id).not.toBe("gone-chat");
    expect((await stored(id)).map((m) => m.content)).toEqual(["Still there?", "kept"]);
    expect((await rows()).map((r) => r.title)).toEqual(["Old"]);
  });

  it("h: a store write that fails keeps the conversation and says it was not saved", async () => {
    fake.scriptTitles();
    fake.script("gemini", geminiText("answer"));
    const transaction = suite.host.handlers.get("sql:transaction")!;
    suite.host.handlers.set("sql:transaction", (args) => {
      if (JSON.stringify(args.statements).includes("answer")) throw "database or disk is full";
      return transaction(args);
    });
    await send.sendMessage("Hi", context);
    expect(chat().messages.at(-1)!.content).toBe("answer");
    expect(errorTitles()).toContain("The answer was not saved");
    expect(chat().isProcessing).toBe(false);
  });
});

describe("new, load and delete", () => {
  it("New Chat makes no row before the first send; the key makes one at once", async () => {
    actions.resetConversation();
    expect(await rows()).toHaveLength(0);
    expect(chat().currentChatId).toBeNull();
    await actions.newChatNow();
    expect((await rows()).map((r) => r.title)).toEqual(["Untitled Chat"]);
    expect(chat().currentChatId).toBe((await rows())[0]!.id);
  });

  it("the key's row failing: Failed to create new chat", async () => {
    suite.host.handlers.set("sql:execute", () => {
      throw "disk I/O error";
    });
    await actions.newChatNow();
    expect(errorTitles()).toEqual(["Failed to create new chat"]);
    expect(chat().currentChatId).toBeNull();
  });

  it("loads messages, steps and tables; no welcome; a table that does not decode is left out", async () => {
    fake.scriptTitles();
    fake.script(
      "gemini",
      call("evaluate", { script: "1" }),
      call("generate_table", { content_source: "evaluate_result" }),
      geminiText(JSON.stringify({ name: "Prices", columns: ["Item", "Price"], rows: [["Tea", 3.5]] })),
      geminiText("## Prices"),
    );
    await send.sendMessage("Get prices", context);
    const id = chat().currentChatId!;
    const shape = (m: import("../features/chat/messages").ChatMessage) => ({
      id: m.id, type: m.type, content: m.content, isUser: m.isUser, timestamp: m.timestamp,
      steps: m.reasoningSteps ?? [], provider: m.provider ?? null, model: m.model_name ?? null, progress: m.reasoningProgress ?? null,
    });
    const before = chat().messages.slice(1).map(shape);
    expect(before[1]!.steps).toHaveLength(4);
    await db.useDBStore.getState().transaction([
      { query: "INSERT INTO logical_tables (id, name, table_type, created_at, updated_at) VALUES ('lt-bad', 'Bad', 'table_data', 1, 1)", values: [] },
      { query: "INSERT INTO tables_data (id, table_id, chat_id, name, columns_json, rows_json, created_at) VALUES ('bad', 'lt-bad', $1, 'Bad', 'not json', '[]', 2)", values: [id] },
    ]);
    actions.resetConversation();
    await actions.openChat(id);
    expect(chat().messages.map(shape)).toEqual(before);
    expect(chat().tables.map((t) => t.name)).toEqual(["Prices"]);
    expect(console.error).toHaveBeenCalledWith("Failed to read stored table bad:", expect.anything());
  });

  it("an unknown chat: Chat not found", async () => {
    await actions.openChat("nope");
    expect(errorTitles()).toEqual(["Chat not found: nope"]);
  });

  it("deleting the open chat leaves a fresh untitled conversation", async () => {
    fake.scriptTitles();
    fake.script("gemini", geminiText("ok"));
    await send.sendMessage("Hi", context);
    const id = chat().currentChatId!;
    await actions.deleteChat(id);
    expect(await rows()).toHaveLength(0);
    expect(chat().currentChatId).toBeNull();
    expect(chat().chatTitle).toBe("Untitled Chat");
    expect(chat().messages).toHaveLength(1);
  });

  it("a delete the store refuses keeps the open chat on screen and says so", async () => {
    fake.scriptTitles();
    fake.script("gemini", geminiText("ok"));
    await send.sendMessage("Hi", context);
    const id = chat().currentChatId!;
    const refused = vi.spyOn(db.useDBStore.getState().chats, "delete").mockRejectedValue(new Error("disk I/O error"));
    await actions.deleteChat(id);
    refused.mockRestore();
    expect(await rows()).toHaveLength(1);
    expect(chat().currentChatId).toBe(id);
    expect(chat().messages.map((m) => m.content)).toContain("Hi");
    expect(errorTitles()).toContain("Failed to delete chat");
  });
});
