// @vitest-environment jsdom
// Notifications in the real notification area: a loading one stays until it is replaced; what replaces
// it closes on its own.
import { act, cleanup, render, screen } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, describe, expect, it, vi } from "vitest";
import { notify } from "../widgets/notify";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("notifications", () => {
  it.each(["success", "error"] as const)("a loading notification replaced by a %s one closes on its own", async (kind) => {
    vi.useFakeTimers();
    render(<Toaster />);
    let id: string | number = 0;
    act(() => void (id = notify.loading("Exporting CSV...")));
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(screen.getByText("Exporting CSV...")).toBeTruthy();
    act(() => void notify[kind]("Done here", { id }));
    await act(async () => vi.advanceTimersByTime(100));
    expect(screen.getByText("Done here")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(screen.queryByText("Done here")).toBeNull();
  });
});
