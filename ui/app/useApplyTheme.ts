// Puts the theme in effect on the page root as a class, and follows the desktop while it is "system".
import { useLayoutEffect } from "react";
import { resolvedTheme, useThemeStore } from "../state/useThemeStore";

export function useApplyTheme(): void {
  const theme = useThemeStore((s) => s.theme);
  useLayoutEffect(() => {
    const media = window.matchMedia("(prefers-color-scheme: dark)");
    const apply = () => {
      const dark = resolvedTheme(theme, media.matches) === "dark";
      document.documentElement.classList.toggle("dark", dark);
      document.documentElement.style.colorScheme = dark ? "dark" : "light";
    };
    apply();
    media.addEventListener("change", apply);
    return () => media.removeEventListener("change", apply);
  }, [theme]);
}
