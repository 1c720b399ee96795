// @vitest-environment jsdom
// The browser panel against the host stand-in: which host calls it makes when, with what bounds, and
// what it shows.
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BrowserPanel } from "../features/chat/BrowserPanel";
import { useBrowserStore } from "../features/chat/useBrowserStore";
import { useChatStore } from "../features/chat/useChatStore";
import { MAIN_WINDOW_MOVED } from "../bridge/shell";
import { installNodeHost, type NodeHost } from "./support/nodeHost";
import { tempDir } from "./support/tempDirs";

let host: NodeHost;
let region = { left: 600, top: 100, width: 640, height: 700 };
const VIEW_CALLS = ["show_webview", "hide_webview", "window:show", "change_webview_theme"];
const viewCalls = () => host.calls.filter((c) => VIEW_CALLS.includes(c.cmd)).map((c) => [c.cmd, c.args]);
const wait = (ms: number) => act(() => new Promise<void>((r) => setTimeout(r, ms)));

beforeEach(() => {
  host = installNodeHost(tempDir("orvelle-panel-"));
  for (const cmd of VIEW_CALLS) host.handlers.set(cmd, () => null);
  host.handlers.set("window:content_origin", () => ({ x: 100, y: 40, scale: 1 }));
  region = { left: 600, top: 100, width: 640, height: 700 };
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const r = this.dataset.testid === "browser-region" ? region : { left: 0, top: 0, width: 0, height: 0 };
    return { ...r, x: r.left, y: r.top, right: r.left + r.width, bottom: r.top + r.height, toJSON: () => r } as DOMRect;
  });
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  useChatStore.getState().loadChat("c1", "Chat", null, [], []);
  useBrowserStore.setState({ labels: {}, urls: {}, exists: {}, running: {} });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const browsed = (over: { url?: string; running?: boolean } = {}) =>
  useBrowserStore.setState({ exists: { c1: true }, urls: { c1: over.url ?? "https://shop.example/" }, running: { c1: over.running ?? true } });

describe("browser panel", () => {
  it("a chat whose agent never browsed: Browser agent not running, no host call", async () => {
    render(<BrowserPanel />);
    await wait(200);
    expect(screen.getByText("Browser agent not running")).toBeTruthy();
    expect(viewCalls()).toEqual([]);
    cleanup();
    expect(viewCalls()).toEqual([]);
  });

  it("places the view over the region after the delays, and hides it when the panel goes", async () => {
    browsed();
    render(<BrowserPanel />);
    await wait(60);
    expect(viewCalls()).toEqual([]);
    await wait(150);
    expect(viewCalls()).toEqual([
      ["change_webview_theme", { label: "webview-c1", theme: "light" }],
      ["show_webview", { label: "webview-c1", x: 700, y: 140, width: 640, height: 700 }],
      // Created hidden, the view is shown once it covers the region.
      ["window:show", { label: "webview-c1" }],
    ]);
    expect(screen.getByTestId("browser-panel").dataset.state).toBe("placed");
    expect(screen.getByText("https://shop.example/")).toBeTruthy();
    cleanup();
    expect(viewCalls().at(-1)).toEqual(["hide_webview", { label: "webview-c1" }]);
  });

  it("follows window resizes and moves with complete bounds", async () => {
    browsed();
    render(<BrowserPanel />);
    await wait(200);
    region = { left: 500, top: 100, width: 500, height: 600 };
    await act(async () => void window.dispatchEvent(new Event("resize")));
    await wait(20);
    host.handlers.set("window:content_origin", () => ({ x: 300, y: 90, scale: 1 }));
    await act(async () => host.emit(MAIN_WINDOW_MOVED, null));
    await wait(20);
    const shows = viewCalls().filter(([c]) => c === "show_webview").map(([, a]) => a);
    expect(shows.slice(1)).toEqual([
      { label: "webview-c1", x: 600, y: 140, width: 500, height: 600 },
      { label: "webview-c1", x: 800, y: 190, width: 500, height: 600 },
    ]);
  });

  it("a move event's origin places the view without asking the host again; unchanged bounds send nothing", async () => {
    browsed();
    render(<BrowserPanel />);
    await wait(200);
    const asked = () => host.calls.filter((c) => c.cmd === "window:content_origin").length;
    const before = asked();
    // Logical pixels with the scale factor, as the host sends them.
    await act(async () => host.emit(MAIN_WINDOW_MOVED, { x: 150, y: 60, width: 1280, height: 800, scale: 2 }));
    await wait(20);
    await act(async () => void window.dispatchEvent(new Event("resize")));
    await wait(20);
    expect(asked()).toBe(before);
    const shows = viewCalls().filter(([c]) => c === "show_webview").map(([, a]) => a);
    expect(shows.slice(1)).toEqual([{ label: "webview-c1", x: 750, y: 160, width: 640, height: 700 }]);
  });

  it("an origin answered after a move event does not replace the move's newer one", async () => {
    browsed();
    let asked = 0;
    let answerLate!: (origin: unknown) => void;
    host.handlers.set("window:content_origin", () => (++asked === 1 ? { x: 100, y: 40, scale: 1 } : new Promise((r) => (answerLate = r))));
    render(<BrowserPanel />);
    await wait(250); // placed; asked again once the move listener is live, still unanswered
    expect(asked).toBe(2);
    await act(async () => host.emit(MAIN_WINDOW_MOVED, { x: 300, y: 90, width: 1280, height: 800, scale: 1 }));
    await wait(20);
    await act(async () => answerLate({ x: 100, y: 40, scale: 1 }));
    await wait(20);
    region = { left: 500, top: 100, width: 500, height: 600 };
    await act(async () => void window.dispatchEvent(new Event("resize")));
    await wait(20);
    const shows = viewCalls().filter(([c]) => c === "show_webview").map(([, a]) => a);
    expect(shows.at(-1)).toEqual({ label: "webview-c1", x: 800, y: 190, width: 500, height: 600 });
  });

  it("a view the host already closed: the error card with the host's text, no spinner", async () => {
    browsed();
    host.handlers.set("show_webview", () => {
      throw "webview not found: webview-c1";
    });
    render(<BrowserPanel />);
    await wait(200);
    expect(screen.getByText("Web Preview Error")).toBeTruthy();
    expect(screen.getByText("webview not found: webview-c1")).toBeTruthy();
    expect(screen.queryByText("Loading webview...")).toBeNull();
  });

  it("a zero-size region: no placement, the view hidden", async () => {
    browsed();
    region = { left: 600, top: 100, width: 0, height: 700 };
    render(<BrowserPanel />);
    await wait(200);
    expect(viewCalls().filter(([c]) => c === "show_webview")).toEqual([]);
    expect(viewCalls()).toContainEqual(["hide_webview", { label: "webview-c1" }]);
  });

  it("leaving before the delayed show cancels it", async () => {
    browsed();
    render(<BrowserPanel />);
    await wait(30);
    cleanup();
    await wait(200);
    expect(viewCalls()).toEqual([["hide_webview", { label: "webview-c1" }]]);
  });

  it("switching chats hides the first chat's view and places the second's at the same region", async () => {
    useBrowserStore.setState({ exists: { c1: true, c2: true }, urls: { c1: "https://a.example/", c2: "https://b.example/" }, running: { c1: true, c2: true } });
    render(<BrowserPanel />);
    await wait(200);
    act(() => useChatStore.getState().loadChat("c2", "Two", null, [], []));
    await wait(200);
    const calls = viewCalls().filter(([c]) => c !== "change_webview_theme" && c !== "window:show");
    expect(calls).toEqual([
      ["show_webview", { label: "webview-c1", x: 700, y: 140, width: 640, height: 700 }],
      ["hide_webview", { label: "webview-c1" }],
      ["show_webview", { label: "webview-c2", x: 700, y: 140, width: 640, height: 700 }],
    ]);
  });

  it("a page dialog over the region hides the view until it closes", async () => {
    browsed();
    render(<BrowserPanel />);
    await wait(200);
    const dialog = document.createElement("div");
    dialog.setAttribute("role", "dialog");
    dialog.dataset.testid = "browser-region"; // overlaps the region exactly
    await act(async () => void document.body.appendChild(dialog));
    await wait(20);
    expect(viewCalls().at(-1)).toEqual(["hide_webview", { label: "webview-c1" }]);
    await act(async () => void dialog.remove());
    await wait(200);
    expect(viewCalls().at(-1)![0]).toBe("show_webview");
    // Placed once before, so it is shown by label before being placed again.
    expect(viewCalls().some(([c]) => c === "window:show")).toBe(true);
  });

  it.each([
    [{ running: true, url: "" }, "Waiting for URL..."],
    [{ running: false, url: "https://shop.example/" }, "https://shop.example/"],
  ])("shows %j as %s", async (over, text) => {
    browsed(over);
    render(<BrowserPanel />);
    await wait(200);
    expect(screen.getAllByText(text).length).toBeGreaterThan(0);
  });
});
