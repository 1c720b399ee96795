// @vitest-environment jsdom
// The chat page's parts rendered: untrusted Markdown, the input's keys, the rules of history, media types
// and file names, preview switching, the view's bounds and placement, and the local snapshot.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Markdown, safeUrl } from "../features/chat/Markdown";
import { ChatInput, inputHeight, sendsOnKey } from "../features/chat/ChatInput";
import {
  attachmentOf,
  buildHistory,
  displayText,
  fileNameOf,
  mediaTypeOf,
  WELCOME_TEXT,
  type ChatMessage,
} from "../features/chat/messages";
import { previewChange } from "../features/chat/previewSwitching";
import { PlacementQueue, viewBounds, type Bounds } from "../features/chat/placement";
import { CHAT_STORAGE_KEY, useChatStore } from "../features/chat/useChatStore";
import { followUpOf, MessageItem, stepPreview } from "../features/chat/MessageItem";
import { untrustedWrapper } from "../agents/untrustedContent";
import { editedTitle } from "../features/chat/TitleLine";
import { panelState } from "../features/chat/BrowserPanel";
import { overlayOver } from "../features/chat/browserPanelSupport";
import { installNodeHost, type NodeHost } from "./support/nodeHost";
import { tempDir } from "./support/tempDirs";

let host: NodeHost;
beforeEach(() => {
  host = installNodeHost(tempDir("orvelle-chat-screen-"));
  host.handlers.set("opener:open_url", () => null);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const msg = (over: Partial<ChatMessage>): ChatMessage => ({ id: Math.random().toString(), type: "text", content: "", isUser: false, timestamp: "10:00", ...over });

describe("untrusted Markdown", () => {
  const md = (text: string, variant?: "message" | "step") => render(<Markdown text={text} variant={variant} />).container;

  it.each([
    ["<img src=x onerror=alert(1)>", "raw HTML shows as text"],
    ["<script>alert(1)</script>", "a script tag shows as text"],
    ['<a href="javascript:alert(1)">x</a>', "an HTML link shows as text"],
    ["<iframe src=https://evil.example></iframe>", "a frame shows as text"],
  ])("%s: %s", (text) => {
    const c = md(text);
    expect(c.querySelector("img, script, iframe, a")).toBeNull();
    expect(c.textContent).toContain(text.slice(0, 8));
  });

  it.each([
    ["[x](javascript:alert(1))", null],
    ["[x](JAVASCRIPT:alert(1))", null],
    ["[x](data:text/html,hi)", null],
    ["[x](file:///etc/passwd)", null],
    ["[x](/relative)", null],
    ["[x](vbscript:msgbox)", null],
    ["[x](https://ok.example/a)", "https://ok.example/a"],
    ["[x](http://ok.example/)", "http://ok.example/"],
    ["[x](mailto:a@b.example)", "mailto:a@b.example"],
    ["<https://auto.example>", "https://auto.example"],
    ["www.auto.example", "http://www.auto.example"],
  ])("the link %s keeps the target %s", (text, target) => {
    const a = md(text).querySelector("a");
    expect(a?.getAttribute("href") ?? null).toBe(target);
  });

  it("opens a link through the opener, never in the page", () => {
    const a = md("[site](https://ok.example/)").querySelector("a")!;
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    a.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(host.calls.filter((c) => c.cmd === "opener:open_url").map((c) => c.args.url)).toEqual(["https://ok.example/"]);
  });

  it.each([
    ["![chart](https://evil.example/x.png?data=secret)", "https://evil.example/x.png?data=secret"],
    ["![](http://evil.example/p.gif)", "http://evil.example/p.gif"],
    ["![x](javascript:alert(1))", null],
  ])("the image %s is a link, never fetched", (text, target) => {
    const c = md(text);
    expect(c.querySelector("img")).toBeNull();
    expect(c.querySelector("[data-testid=md-image]")).not.toBeNull();
    expect(c.querySelector("a")?.getAttribute("href") ?? null).toBe(target);
  });

  it("task lists show their state and cannot be changed", () => {
    const boxes = [...md("- [x] done\n- [ ] open").querySelectorAll("input")];
    expect(boxes.map((b) => [b.checked, b.disabled, b.readOnly])).toEqual([[true, true, true], [false, true, true]]);
  });

  it("tables sit in a sideways scroller", () => {
    const c = md("| a | b |\n|---|---|\n| 1 | 2 |");
    expect(c.querySelector(".md-table-wrap > table td")?.textContent).toBe("1");
  });

  it("the welcome message renders its list and its table", () => {
    const c = md(WELCOME_TEXT);
    expect([...c.querySelectorAll("li")].map((l) => l.textContent)).toEqual(["Web scraping", "Data parsing", "Table extraction"]);
    expect([...c.querySelectorAll("tbody tr")].map((r) => r.textContent)).toHaveLength(5);
    expect(c.querySelector("strong")?.textContent).toBe("What can I help you with?");
  });

  it("steps: no links, no code blocks, no images; cut at 400 characters", () => {
    const c = md("see [here](https://x.example) ![i](https://x.example/i.png)\n\n```\ncode\n```", "step");
    expect(c.querySelector("a, img, pre, code")).toBeNull();
    expect(c.textContent).toContain("here");
    expect(stepPreview("x".repeat(401))).toBe("x".repeat(400) + "...");
    expect(stepPreview("x".repeat(400))).toBe("x".repeat(400));
    // The page-content markers are the model's, not the reader's: raw, or inside a JSON text.
    const wrap = untrustedWrapper();
    expect(stepPreview(`📊 Result: ${wrap("[1,2]")}`)).toBe("📊 Result: [1,2]");
    expect(stepPreview(`📊 Result: ${JSON.stringify(wrap("[1,2]"))}`)).toBe('📊 Result: "[1,2]"');
  });

  it("safeUrl keeps only http, https and mailto", () => {
    expect(["https://a", " http://b ", "mailto:c", "tel:1", "ftp://d", "#x", ""].map(safeUrl)).toEqual(["https://a", "http://b", "mailto:c", "", "", "", ""]);
  });
});

describe("message rules", () => {
  it.each([
    [{ type: "text_file", content: JSON.stringify({ text: "Look", files: [{ filepath: "/a/b.png", filename: "b.png", fileType: "image" }] }) }, "Look\n1. b.png"],
    [{ type: "text_file", content: "not json" }, "not json"],
    [{ type: "text_file", content: JSON.stringify({ other: 1 }) }, JSON.stringify({ other: 1 })],
    [{ type: "text", content: JSON.stringify({ text: "t", files: [] }) }, JSON.stringify({ text: "t", files: [] })],
  ] as const)("a body shows %j as %j", (over, shown) => {
    expect(displayText(msg(over as Partial<ChatMessage>))).toBe(shown);
  });

  it("history keeps text with content and reasoning with steps, in order", () => {
    const history = buildHistory([
      msg({ content: "welcome" }),
      msg({ isUser: true, content: "q1" }),
      msg({ content: "" }),
      msg({ type: "reasoning", content: "with steps", reasoningSteps: ["s1"] }),
      msg({ type: "reasoning", content: "no steps", reasoningSteps: [] }),
      msg({ type: "text_file", isUser: true, content: "{}" }),
      msg({ content: "Processing...", running: true }),
    ]);
    expect(history).toEqual([
      { role: "assistant", content: "welcome", reasoningSteps: null },
      { role: "user", content: "q1", reasoningSteps: null },
      { role: "assistant", content: "with steps", reasoningSteps: ["s1"] },
    ]);
  });

  it.each([
    ["a.pdf", "application/pdf"],
    ["A.PDF", "application/pdf"],
    ["x.png", "image/png"],
    ["IMG_1.JPG", "image/jpeg"],
    ["p.jpeg", "image/jpeg"],
    ["p.Webp", "image/webp"],
    ["p.gif", "application/octet-stream"],
    ["noext", "application/octet-stream"],
  ])("%s is sent as %s", (name, type) => expect(mediaTypeOf(name)).toBe(type));

  it.each([
    ["/home/u/IMG_1.JPG", "IMG_1.JPG", "image"],
    ["C:\\Users\\u\\doc.PDF", "doc.PDF", "pdf"],
    ["/home/u/", "file", "image"],
    ["", "file", "image"],
    ["mixed/dir\\name.pdf", "name.pdf", "pdf"],
  ])("%s is named %s, a %s", (path, name, type) => {
    expect(fileNameOf(path)).toBe(name);
    expect(attachmentOf(path)).toEqual({ path, name, type });
  });

  it.each([
    [["evaluate"], "generate"],
    [["goto", "evaluate"], "generate"],
    [["evaluate", "generate_table"], "analyze"],
    [["extract_table"], "analyze"],
    [["goto"], null],
    [[], null],
  ] as const)("tools %j offer %s", (tools, followUp) => {
    expect(followUpOf(msg({ toolsCalled: [...tools] }))).toBe(followUp);
    expect(followUpOf(msg({ toolsCalled: [...tools], isUser: true }))).toBeNull();
  });

  it.each([
    ["Old", "New", "New"],
    ["Old", "   ", "Untitled Chat"],
    ["Old", "", "Untitled Chat"],
    ["Old", "Old", null],
    ["Untitled Chat", " ", null],
  ])("title %s edited to %j saves %s", (old, typed, saved) => expect(editedTitle(old, typed)).toBe(saved));
});

describe("the input", () => {
  const renderInput = () => {
    const onSend = vi.fn();
    render(<MemoryRouter><ChatInput onSend={onSend} onStop={vi.fn()} /></MemoryRouter>);
    return { onSend, box: screen.getByLabelText("Message") as HTMLTextAreaElement };
  };
  beforeEach(() => useChatStore.setState({ isProcessing: false, attachment: null, pendingMessage: null }));

  it.each([
    [{ key: "Enter", shiftKey: false }, true],
    [{ key: "Enter", shiftKey: true }, false],
    [{ key: "Enter", shiftKey: false, isComposing: true }, false],
    [{ key: "Enter", shiftKey: false, keyCode: 229 }, false],
    [{ key: "a", shiftKey: false }, false],
  ])("%j sends: %s", (e, sends) => expect(sendsOnKey(e)).toBe(sends));

  it("Enter sends and empties the box; blank text sends nothing; composition does not send", () => {
    const { onSend, box } = renderInput();
    fireEvent.change(box, { target: { value: "   " } });
    fireEvent.keyDown(box, { key: "Enter" });
    expect(onSend).not.toHaveBeenCalled();
    expect((screen.getByLabelText("Send message") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(box, { target: { value: "hello" } });
    fireEvent.keyDown(box, { key: "Enter", isComposing: true });
    expect(onSend).not.toHaveBeenCalled();
    fireEvent.keyDown(box, { key: "Enter" });
    expect(onSend).toHaveBeenCalledWith("hello");
    expect(box.value).toBe("");
  });

  it("while processing: stop instead of send, the box and quick actions unavailable", () => {
    useChatStore.setState({ isProcessing: true, attachment: { path: "/a/r.pdf", name: "r.pdf", type: "pdf" } });
    const { onSend, box } = renderInput();
    expect(box.disabled).toBe(true);
    expect(screen.getByLabelText("Stop processing")).toBeTruthy();
    expect(screen.queryByLabelText("Send message")).toBeNull();
    expect((screen.getByText("Summarize") as HTMLButtonElement).disabled).toBe(true);
    expect(onSend).not.toHaveBeenCalled();
  });

  it("the quick actions send their text for the attached type", () => {
    useChatStore.setState({ attachment: { path: "/a/r.pdf", name: "r.pdf", type: "pdf" } });
    const { onSend } = renderInput();
    expect(screen.getByText("Selected File")).toBeTruthy();
    expect(screen.getByText("r.pdf")).toBeTruthy();
    for (const [label, text] of [["Extract table data", "Extract table data from this pdf"], ["Summarize", "Summarize this pdf"], ["Analyze", "Analyze this pdf"]]) {
      fireEvent.click(screen.getByText(label!));
      expect(onSend).toHaveBeenLastCalledWith(text);
    }
    fireEvent.click(screen.getByLabelText("Remove file"));
    expect(useChatStore.getState().attachment).toBeNull();
  });

  it("a pending message goes into the box and is sent 100 ms later", async () => {
    vi.useFakeTimers();
    try {
      const { onSend, box } = renderInput();
      act(() => useChatStore.getState().setPendingMessage("Find recipes for pasta"));
      expect(box.value).toBe("Find recipes for pasta");
      expect(useChatStore.getState().pendingMessage).toBeNull();
      act(() => void vi.advanceTimersByTime(99));
      expect(onSend).not.toHaveBeenCalled();
      act(() => void vi.advanceTimersByTime(1));
      expect(onSend).toHaveBeenCalledWith("Find recipes for pasta");
      expect(box.value).toBe("");
    } finally {
      vi.useRealTimers();
    }
  });

  it("the attach menu opens the image dialog with its filter", async () => {
    host.handlers.set("dialog:open", () => "/home/u/Pictures/IMG_1.JPG");
    renderInput();
    fireEvent.click(screen.getByLabelText("Upload file"));
    await act(async () => void fireEvent.click(screen.getByRole("menuitem", { name: "Image" })));
    expect(host.calls.find((c) => c.cmd === "dialog:open")!.args).toMatchObject({ title: "Select Image", filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg", "webp"] }] });
    expect(useChatStore.getState().attachment).toEqual({ path: "/home/u/Pictures/IMG_1.JPG", name: "IMG_1.JPG", type: "image" });
  });

  it.each([[10, 40], [40, 40], [64, 64], [136, 136], [400, 136]])("content of %i px makes a box of %i px", (content, box) =>
    expect(inputHeight(content)).toBe(box));
});

describe("preview switching", () => {
  const user = msg({ isUser: true, content: "q" });
  const t = (id: string, createdAt: number) => ({ id, name: id, columns: [], rows: [], createdAt });
  it.each([
    ["no user message: tips, no table", 0, [msg({})], [], { type: "tips", selectedTableId: null }],
    ["user message, no tables: no table selected", 0, [user], [], { selectedTableId: null }],
    ["a new table: the table tab with the newest", 1, [user], [t("a", 1), t("b", 5), t("c", 3)], { type: "table", selectedTableId: "b" }],
    ["no new table: nothing changes", 3, [user], [t("a", 1), t("b", 5), t("c", 3)], {}],
  ] as const)("%s", (_n, before, messages, tables, change) => {
    expect(previewChange(before, [...messages] as ChatMessage[], [...tables])).toEqual(change);
  });
});

describe("the view's bounds and placement", () => {
  it.each([
    [{ x: 100, y: 50, scale: 1 }, { left: 640, top: 96, width: 640, height: 704 }, { x: 740, y: 146, width: 640, height: 704 }],
    [{ x: 200, y: 100, scale: 2 }, { left: 640, top: 96, width: 640, height: 704 }, { x: 740, y: 146, width: 640, height: 704 }],
    [{ x: 0, y: 0, scale: 1.5 }, { left: 10.4, top: 20.5, width: 99.5, height: 0.4 }, { x: 10, y: 21, width: 100, height: 0 }],
    [{ x: 301, y: 75, scale: 2 }, { left: 0.2, top: 0.3, width: 1, height: 1 }, { x: 151, y: 38, width: 1, height: 1 }],
    [{ x: 10, y: 10, scale: 0 }, { left: 1, top: 1, width: 5, height: 5 }, { x: 11, y: 11, width: 5, height: 5 }],
  ])("origin %j and region %j: %j", (origin, region, bounds) => expect(viewBounds(origin, region)).toEqual(bounds));

  it("one placement per label in flight; requests meanwhile coalesce to the latest bounds", async () => {
    const sent: [string, Bounds | null][] = [];
    const answers: (() => void)[] = [];
    const queue = new PlacementQueue((label, b) => {
      sent.push([label, b]);
      return new Promise<void>((r) => answers.push(r));
    });
    const b = (x: number) => ({ x, y: 0, width: 10, height: 10 });
    const first = queue.request("webview-a", b(1));
    const second = queue.request("webview-a", b(2));
    const third = queue.request("webview-a", b(3));
    const other = queue.request("webview-b", b(9));
    expect(sent).toEqual([["webview-a", b(1)], ["webview-b", b(9)]]);
    answers[1]!(); // b answers first: out of order
    await other;
    answers[0]!();
    await first;
    await new Promise((r) => setTimeout(r, 0));
    expect(sent.map(([l, x]) => [l, x?.x])).toEqual([["webview-a", 1], ["webview-b", 9], ["webview-a", 3]]);
    answers[2]!();
    await Promise.all([second, third]);
  });

  it("a hide waits behind the placement in flight, so that placement cannot show the view after it", async () => {
    const sent: (number | null)[] = [];
    const answers: (() => void)[] = [];
    const queue = new PlacementQueue((_label, b) => {
      sent.push(b?.x ?? null);
      return new Promise<void>((r) => answers.push(r));
    });
    const placed = queue.request("webview-a", { x: 1, y: 0, width: 10, height: 10 });
    const queued = queue.request("webview-a", { x: 2, y: 0, width: 10, height: 10 });
    const hidden = queue.request("webview-a", null);
    expect(sent).toEqual([1]);
    answers[0]!();
    await placed;
    await new Promise((r) => setTimeout(r, 0));
    // The queued placement gave way to the hide; nothing is sent after it.
    expect(sent).toEqual([1, null]);
    answers[1]!();
    await Promise.all([queued, hidden]);
    expect(sent).toEqual([1, null]);
  });

  it("a failing placement rejects its waiters with the host's text; cancel drops the queued one", async () => {
    let n = 0;
    const queue = new PlacementQueue(async () => {
      n++;
      throw "view webview-a not found";
    });
    await expect(queue.request("webview-a", { x: 0, y: 0, width: 1, height: 1 })).rejects.toBe("view webview-a not found");
    const held = new PlacementQueue(() => new Promise(() => undefined));
    void held.request("l", { x: 0, y: 0, width: 1, height: 1 });
    const queued = held.request("l", { x: 1, y: 0, width: 1, height: 1 });
    held.cancel("l");
    await queued;
    expect(n).toBe(1);
  });

  it.each([
    [false, "", false, null, "idle"],
    [false, "https://x.example", false, null, "idle"],
    [true, "", false, null, "waiting"],
    [true, "https://x.example", true, null, "loading"],
    [true, "https://x.example", false, null, "placed"],
    [true, "https://x.example", false, "view gone", "error"],
    [false, "", false, "view gone", "error"],
  ] as const)("running %s, address %j, loading %s, error %s: %s", (running, url, loading, error, kind) =>
    expect(panelState(running, url, loading, error).kind).toBe(kind));
});

describe("the assistant's avatar", () => {
  it.each([
    ["gemini", "Google Gemini", "lucide-sparkles"],
    ["openai", "OpenAI", "lucide-aperture"],
    ["groq", "Groq", "lucide-zap"],
    ["orvelle", "Orvelle", null],
    [null, "AI Assistant", "lucide-bot"],
  ])("of %s is named %s and wears its own mark", (provider, name, mark) => {
    render(<MessageItem message={msg({ content: "Hi", provider })} last={false} onGenerateTable={() => undefined} onAnalyze={() => undefined} />);
    const avatar = screen.getByLabelText(name);
    if (mark) expect(avatar.querySelector("svg")!.getAttribute("class")).toContain(mark);
    else expect(avatar.textContent).toBe("O");
  });
});

describe("what hides the view", () => {
  const placed = (el: HTMLElement, left: number, width: number) => {
    el.getBoundingClientRect = () => new DOMRect(left, 100, width, 300);
    document.body.append(el);
    return el;
  };
  it.each([
    ['role="dialog"', true],
    ['role="alertdialog"', true],
    ['role="menu"', true],
    ['role="listbox"', true],
    ["data-overlay", true],
    ['role="tooltip"', false],
  ])("a page element with %s over the region: %s", (attribute, hides) => {
    const region = placed(document.createElement("div"), 500, 400);
    const over = document.createElement("div");
    over.setAttribute(attribute.split("=")[0]!, attribute.includes("=") ? attribute.split('"')[1]! : "");
    placed(over, 300, 300);
    expect(overlayOver(region)).toBe(hides);
    over.getBoundingClientRect = () => new DOMRect(0, 100, 200, 300);
    expect(overlayOver(region)).toBe(false);
    region.remove();
    over.remove();
  });
});

describe("the local snapshot", () => {
  it("is written as {state, version} without a running message", () => {
    useChatStore.getState().resetChat();
    useChatStore.getState().addMessage(msg({ id: "q", isUser: true, content: "q" }));
    useChatStore.getState().addMessage(msg({ id: "r", content: "Processing...", running: true }));
    const saved = JSON.parse(localStorage.getItem(CHAT_STORAGE_KEY)!);
    expect(saved.version).toBe(0);
    expect(saved.state.messages.map((m: ChatMessage) => m.id)).toEqual(["welcome", "q"]);
    expect(saved.state).not.toHaveProperty("isProcessing");
  });

  it.each([0, 1])("a snapshot marked version %i is read back at start", async (version) => {
    useChatStore.getState().resetChat();
    const kept = msg({ id: "k", isUser: true, content: "kept" });
    const state = { messages: [kept], chatTitle: "Kept", chatEmoji: null, tables: [], currentChatId: "chat-9", pendingMessage: null };
    localStorage.setItem(CHAT_STORAGE_KEY, JSON.stringify({ state, version }));
    await useChatStore.persist.rehydrate();
    expect(useChatStore.getState()).toMatchObject({ chatTitle: "Kept", currentChatId: "chat-9", messages: [kept] });
  });

  it("a write over the quota is logged, interrupts nothing, and leaves a snapshot that reopens from the store", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, k: string, v: string) {
      if (v.length > 2000) throw new DOMException("quota", "QuotaExceededError");
      (this as unknown as Record<string, string>)[k] = v;
    });
    useChatStore.getState().loadChat("chat-1", "Big", null, [], []);
    expect(() => useChatStore.getState().addTable({ name: "big", columns: ["a"], rows: Array.from({ length: 500 }, (_, i) => [i]) })).not.toThrow();
    expect(useChatStore.getState().tables).toHaveLength(1);
    expect(console.error).toHaveBeenCalledWith("Failed to save the open chat locally:", expect.anything());
    const last = setItem.mock.calls.at(-1)!;
    const small = JSON.parse(last[1]);
    expect(small.state).toMatchObject({ currentChatId: "chat-1", messages: [], tables: [], restoreFromStore: true });
  });
});
