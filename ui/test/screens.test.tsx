// @vitest-environment jsdom
// The help page's questions, the error screen and the route table, rendered.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppRoutes } from "../app/App";
import { ErrorBoundary } from "../app/ErrorBoundary";
import { HelpPage } from "../pages/HelpPage";
import { FAQ } from "../pages/helpContent";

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
                        '1. Click "Open" in the Tables sidebar or press ⌘O', "Generate / Execute",
                        "All your data is stored locally - no cloud sync required"])
      expect(screen.getByText(text)).toBeTruthy();
  });
});

describe("routes", () => {
  it.each([["/"], ["/no/such/page"], ["/tables"]])("%s shows the tables home", (path) => {
    renderAt(path);
    expect(screen.getByTestId("tables-home")).toBeTruthy();
  });

  it.each([["/chats", "chat-page"], ["/tables/t-1", "table-page"], ["/account", "account-page"], ["/login", "login-page"]])(
    "%s shows its page",
    (path, id) => {
      renderAt(path);
      expect(screen.getByTestId(id)).toBeTruthy();
    },
  );

  it("Meta+2 goes to the chat page and Ctrl+2 does not", () => {
    renderAt("/tables/t-1");
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "2", ctrlKey: true })));
    expect(screen.getByTestId("table-page")).toBeTruthy();
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "2", metaKey: true })));
    expect(screen.getByTestId("chat-page")).toBeTruthy();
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

  it("says so when the failure has no message", () => {
    const Empty = () => {
      throw new Error("");
    };
    render(<ErrorBoundary><Empty /></ErrorBoundary>);
    expect(screen.getByText("An unexpected error occurred")).toBeTruthy();
  });
});
