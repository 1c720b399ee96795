// @vitest-environment jsdom
// The sidebar's chat list on the real store: its states, order, highlight, opening, deleting and the
// two ways of starting a chat.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Sidebar } from "../app/Sidebar";
import { resetConversation } from "../features/chat/chatActions";
import { useChatStore } from "../features/chat/useChatStore";
import { useDataStore } from "../store/useDataStore";
import { useDBStore } from "../store/useDBStore";
import { installNodeHost } from "./support/nodeHost";
import { runAction, attachAction } from "../app/actions/registry";
import { tempDir } from "./support/tempDirs";

beforeEach(async () => {
  installNodeHost(tempDir("orvelle-sidebar-"));
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  useDataStore.setState({ chats: [], error: null, isChatLoading: false });
  await useDataStore.getState().initDb();
  resetConversation();
});
afterEach(async () => {
  cleanup();
  await useDBStore.getState().close();
  vi.restoreAllMocks();
});

const renderSidebar = () => render(<MemoryRouter initialEntries={["/chats"]}><Sidebar /></MemoryRouter>);
const rowTitles = () => screen.queryAllByTestId("chat-row").map((r) => r.textContent);

describe("chat list", () => {
  it.each([
    ["loading", { isChatLoading: true }, "Loading chats..."],
    ["empty", { isChatLoading: false }, "No chats yet"],
  ])("%s: %s", (_n, state, text) => {
    useDataStore.setState(state);
    renderSidebar();
    expect(screen.getByText(text)).toBeTruthy();
    if (text === "No chats yet") {
      expect(screen.getByText("Start a new conversation to begin chatting with AI assistants.")).toBeTruthy();
      expect(screen.getByText("Start New Chat")).toBeTruthy();
    }
  });

  it("newest first, emoji and title with the full title as tooltip, the open chat highlighted", async () => {
    const data = useDataStore.getState();
    const a = (await data.createChat("First"))!;
    await new Promise((r) => setTimeout(r, 5));
    const long = "A very long title that a model gave without minding the limit at all";
    const b = (await data.createChat(long, "📈"))!;
    useChatStore.getState().loadChat(a, "First", null, [], []);
    renderSidebar();
    expect(rowTitles()).toEqual(["📈" + long, "First"]);
    expect(screen.getByTitle(long)).toBeTruthy();
    expect(screen.getByTitle("First").getAttribute("aria-current")).toBe("true");
    expect(screen.getByTitle(long).getAttribute("aria-current")).toBe("false");
    void b;
  });

  it("mounted while the store is closed (signed out, then in again) it opens the store and loads the lists", async () => {
    await useDataStore.getState().createChat("Kept");
    await useDBStore.getState().close();
    useDataStore.setState({ chats: [] });
    renderSidebar();
    await waitFor(() => expect(rowTitles()).toEqual(["Kept"]), { timeout: 10000 });
    expect(useDBStore.getState().isInitialized).toBe(true);
    expect(await useDataStore.getState().createChat("Written after")).toBeTruthy();
  });

  it("a click opens the chat", async () => {
    const id = (await useDataStore.getState().createChat("Opened"))!;
    renderSidebar();
    fireEvent.click(screen.getByTitle("Opened"));
    await waitFor(() => expect(useChatStore.getState().currentChatId).toBe(id), { timeout: 10000 });
    expect(useChatStore.getState().chatTitle).toBe("Opened");
  });

  it("New Chat resets the conversation and adds no row; the key adds Untitled Chat at once", async () => {
    const id = (await useDataStore.getState().createChat("Old"))!;
    useChatStore.getState().loadChat(id, "Old", null, [], []);
    renderSidebar();
    expect(screen.getByText("Start a new conversation")).toBeTruthy();
    fireEvent.click(screen.getByText("New Chat"));
    await waitFor(() => expect(useChatStore.getState().currentChatId).toBeNull(), { timeout: 10000 });
    expect(rowTitles()).toEqual(["Old"]);
    const { newChatNow } = await import("../features/chat/chatActions");
    const detach = attachAction("newChat", () => void newChatNow());
    runAction("newChat");
    detach();
    await waitFor(() => expect(rowTitles()).toEqual(["Untitled Chat", "Old"]));
    expect(useChatStore.getState().currentChatId).not.toBeNull();
  });

  it("hover delete asks, and deleting the open chat removes it from list and store and resets the chat", async () => {
    const id = (await useDataStore.getState().createChat("Doomed"))!;
    useChatStore.getState().loadChat(id, "Doomed", null, [], []);
    renderSidebar();
    fireEvent.click(screen.getByLabelText("Delete Doomed"));
    expect(screen.getByText("Delete Chat")).toBeTruthy();
    expect(screen.getByText("Are you sure you want to delete this chat? This action cannot be undone.")).toBeTruthy();
    fireEvent.click(screen.getByText("Cancel"));
    expect(rowTitles()).toEqual(["Doomed"]);
    fireEvent.click(screen.getByLabelText("Delete Doomed"));
    await act(async () => void fireEvent.click(screen.getByText("Delete")));
    await waitFor(() => expect(screen.getByText("No chats yet")).toBeTruthy(), { timeout: 10000 });
    expect(await useDBStore.getState().chats.findAll()).toEqual([]);
    expect(useChatStore.getState().currentChatId).toBeNull();
    expect(useChatStore.getState().chatTitle).toBe("Untitled Chat");
  });
});
