// @vitest-environment jsdom
// The help page's questions, the error screen and the route table, rendered.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppRoutes } from "../app/App";
import { ErrorBoundary } from "../app/ErrorBoundary";
import HelpPage from "../features/help/HelpPage";
import { FAQ } from "../features/help/helpContent";

beforeEach(() => {
  // The sidebar opens the store on mount; without a host that is a logged failure, not a crash.
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "log").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const renderAt = (path: string, ui = <AppRoutes />) =>
  render(
    <MemoryRouter initialEntries={[path]}>{ui}</MemoryRouter>,
  );

describe("help page", () => {
  it("opens one question at a time, and a second click closes it", () => {
    renderAt("/help", <HelpPage />);
    const questions = screen.getAllByTestId("faq-question");
    expect(questions.map((q) => q.textContent)).toEqual(FAQ.map((f) => f.q));
    const open = () =>
      screen.queryAllByTestId("faq-answer").filter((a) => a.getAttribute("data-state") === "open").map((a) => a.textContent);
    fireEvent.click(questions[0]!);
    expect(open()).toEqual([FAQ[0]!.a]);
    fireEvent.click(questions[2]!);
    expect(open()).toEqual([FAQ[2]!.a]);
    fireEvent.click(questions[2]!);
    expect(open()).toEqual([]);
  });

  it("shows its texts as written", () => {
    renderAt("/help", <HelpPage />);
    for (const text of ["Welcome to Orvelle", "Open, analyze, and query millions of rows in seconds — all locally on your machine",
                        '1. Click "Open" in the Tables sidebar or press Ctrl+O', "Generate / Execute", "Ctrl+Enter",
                        "All your data is stored locally - no cloud sync required"])
      expect(screen.getByText(text)).toBeTruthy();
  });
});

describe("routes", () => {
  it.each([["/"], ["/no/such/page"], ["/tables"]])("%s shows the tables home", async (path) => {
    renderAt(path);
    expect(await screen.findByTestId("tables-home")).toBeTruthy();
  });

  it("the tables home's header offers Feedback and Help, and Help goes to the help page", async () => {
    renderAt("/tables");
    const header = (await screen.findByTestId("tables-home")).querySelector("header")!;
    const buttons = [...header.querySelectorAll("button")];
    expect(buttons.map((b) => b.textContent)).toEqual(expect.arrayContaining(["Feedback", "Help"]));
    fireEvent.click(buttons.find((b) => b.textContent === "Help")!);
    expect(await screen.findByTestId("help-page", {}, { timeout: 15000 })).toBeTruthy();
  });

  it.each([["/chats", "chat-page"], ["/account", "account-page"], ["/login", "login-page"], ["/help", "help-page"]])(
    "%s shows its page",
    async (path, id) => {
      renderAt(path);
      expect(await screen.findByTestId(id, {}, { timeout: 15000 })).toBeTruthy();
    },
  );

  const key = (init: KeyboardEventInit) => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", init)));

  it("Ctrl+2 goes to the chat page on Linux and Alt+Ctrl+2 or Super+2 do not", async () => {
    renderAt("/help");
    await screen.findByTestId("help-page");
    key({ key: "2", ctrlKey: true, altKey: true });
    key({ key: "2", metaKey: true });
    expect(screen.getByTestId("help-page")).toBeTruthy();
    key({ key: "2", ctrlKey: true });
    expect(await screen.findByTestId("chat-page", {}, { timeout: 15000 })).toBeTruthy();
  });

  it("the shortcuts that work everywhere also work on the sign-in page", async () => {
    renderAt("/login");
    await screen.findByTestId("login-page");
    key({ key: "0", ctrlKey: true });
    expect(await screen.findByTestId("help-page")).toBeTruthy();
  });

  it("help and settings show the narrow column only, and leaving them gives the user's fold back", async () => {
    renderAt("/tables");
    const sidebar = () => screen.getByTestId("sidebar");
    expect(sidebar().dataset.folded).toBe("false");
    for (const [keys, page] of [[{ key: "0" }, "help-page"], [{ key: "," }, "account-page"]] as const) {
      key({ ...keys, ctrlKey: true });
      await screen.findByTestId(page);
      expect(sidebar().dataset.folded).toBe("true");
      expect(screen.queryByLabelText("Toggle sidebar")).toBeNull(); // no toggle that would flip a hidden state
      key({ key: "b", ctrlKey: true }); // swallowed here
      key({ key: "1", ctrlKey: true });
      await screen.findByTestId("tables-home");
      expect(sidebar().dataset.folded).toBe("false");
    }
    key({ key: "b", ctrlKey: true });
    expect(sidebar().dataset.folded).toBe("true");
    key({ key: "0", ctrlKey: true });
    await screen.findByTestId("help-page");
    key({ key: "1", ctrlKey: true });
    await screen.findByTestId("tables-home");
    expect(sidebar().dataset.folded).toBe("true");
    fireEvent.click(screen.getByLabelText("Toggle sidebar"));
    expect(sidebar().dataset.folded).toBe("false");
  });
});

describe("error screen", () => {
  function Broken({ fail }: { fail: { current: boolean } }) {
    if (fail.current) throw new Error("table renderer broke");
    return <p>recovered</p>;
  }

  it("shows the failure, logs it, and renders again on Try Again", () => {
    const fail = { current: true };
    render(<ErrorBoundary><Broken fail={fail} /></ErrorBoundary>);
    expect(screen.getByText("Something went wrong")).toBeTruthy();
    expect(screen.getByText("table renderer broke")).toBeTruthy();
    expect(screen.getByText("Reload Page")).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith("ErrorBoundary caught an error:", expect.any(Error));
    expect(console.error).toHaveBeenCalledWith(expect.stringMatching(/^\[\d{4}-\d\d-\d\dT.*Z\] Error:$/), expect.any(Error),
                                               "\nContext:", expect.objectContaining({ errorBoundary: true }));
    fail.current = false;
    fireEvent.click(screen.getByText("Try Again"));
    expect(screen.getByText("recovered")).toBeTruthy();
  });

  it.each([
    ["an error without a message", new Error(""), "An unexpected error occurred"],
    ["an empty text", "", "An unexpected error occurred"],
    ["null", null, "An unexpected error occurred"],
    ["undefined", undefined, "An unexpected error occurred"],
    ["a text", "the page broke", "the page broke"],
    ["an object", { code: 7 }, "[object Object]"],
  ])("shows the error screen for %s", (_, thrown, message) => {
    const Thrower = () => {
      throw thrown;
    };
    render(<ErrorBoundary><Thrower /></ErrorBoundary>);
    expect(screen.getByText("Something went wrong")).toBeTruthy();
    expect(screen.getByText(message)).toBeTruthy();
  });
});

describe("yes/no question", () => {
  it("shows one question at a time, with its line breaks, and settles with the answer", async () => {
    const { ConfirmDialog, askYesNo } = await import("../widgets/ConfirmDialog");
    render(<ConfirmDialog />);
    let first: Promise<boolean> = Promise.resolve(false);
    let second: Promise<boolean> = Promise.resolve(false);
    act(() => {
      first = askYesNo("Convert it?\n\nReally?");
      second = askYesNo("And this one?");
    });
    expect(screen.getByTestId("confirm-dialog").textContent).toContain("Convert it?");
    fireEvent.click(screen.getByText("Yes"));
    expect(await first).toBe(true);
    expect(screen.getByTestId("confirm-dialog").textContent).toContain("And this one?");
    fireEvent.click(screen.getByText("No"));
    expect(await second).toBe(false);
    expect(screen.queryByTestId("confirm-dialog")).toBeNull();
  });
});
