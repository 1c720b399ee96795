// @vitest-environment jsdom
// The theme is kept under "theme" as the plain word, "light" when nothing valid is stored.
import { beforeEach, describe, expect, it, vi } from "vitest";

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const load = () => import("../state/useThemeStore");

describe("theme", () => {
  it.each([
    [null, "light"],
    ["dark", "dark"],
    ["system", "system"],
    ["light", "light"],
    ['{"state":{"theme":"dark"},"version":0}', "light"],
    ["DARK", "light"],
  ])("stored %s reads as %s", async (stored, theme) => {
    if (stored !== null) localStorage.setItem("theme", stored);
    const { useThemeStore } = await load();
    expect(useThemeStore.getState().theme).toBe(theme);
  });

  it("stores the plain word, and the toggle goes by the theme in effect", async () => {
    const { useThemeStore, toggleTheme, resolvedTheme } = await load();
    toggleTheme();
    expect(localStorage.getItem("theme")).toBe("dark");
    toggleTheme();
    expect(localStorage.getItem("theme")).toBe("light");
    useThemeStore.getState().setTheme("system");
    expect(localStorage.getItem("theme")).toBe("system");
    expect(resolvedTheme("system", true)).toBe("dark");
    expect(resolvedTheme("system", false)).toBe("light");
  });
});
