// The theme: "light", "dark" or "system", kept in local storage under "theme" as the plain word;
// "light" when nothing (or nothing valid) is stored.
import { create } from "zustand";

export type Theme = "light" | "dark" | "system";

export const THEME_KEY = "theme";

function storage(): Storage | null {
  return typeof localStorage === "undefined" ? null : localStorage;
}

export function storedTheme(): Theme {
  const value = storage()?.getItem(THEME_KEY);
  return value === "dark" || value === "system" || value === "light" ? value : "light";
}

interface ThemeState {
  theme: Theme;
  setTheme(theme: Theme): void;
}

export const useThemeStore = create<ThemeState>()((set) => ({
  theme: storedTheme(),
  setTheme(theme) {
    try {
      storage()?.setItem(THEME_KEY, theme);
    } catch (error) {
      console.error("Failed to save the theme:", error); // the choice still applies for this run
    }
    set({ theme });
  },
}));

const prefersDark = () => typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: dark)").matches;

/** The theme in effect: "system" resolved through the desktop's preference. */
export function resolvedTheme(theme: Theme, systemDark = prefersDark()): "light" | "dark" {
  return theme === "system" ? (systemDark ? "dark" : "light") : theme;
}

/** Switches to light when the theme in effect is dark, else to dark. */
export function toggleTheme(): void {
  const { theme, setTheme } = useThemeStore.getState();
  setTheme(resolvedTheme(theme) === "dark" ? "light" : "dark");
}
