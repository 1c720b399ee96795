// "/login": signing in to the service. It has no sidebar.
import { ArrowLeft, Moon, Sun } from "lucide-react";
import { useNavigate } from "react-router";
import { resolvedTheme, toggleTheme, useThemeStore } from "../../state/useThemeStore";

export default function LoginPage() {
  const navigate = useNavigate();
  const dark = resolvedTheme(useThemeStore((s) => s.theme)) === "dark";
  return (
    <div className="flex h-screen flex-col bg-[var(--bg)]" data-testid="login-page">
      <div className="flex gap-1 p-3">
        <button aria-label="Go back" className="icon-btn" onClick={() => (history.length > 1 ? navigate(-1) : navigate("/tables"))}>
          <ArrowLeft size={18} aria-hidden />
        </button>
        <button aria-label="Toggle theme" className="icon-btn" onClick={toggleTheme}>
          {dark ? <Sun size={18} aria-hidden /> : <Moon size={18} aria-hidden />}
        </button>
      </div>
      <div className="flex flex-1 items-center justify-center">
        <div className="flex flex-col items-center">
          <span className="brand-mark brand-mark-lg">O</span>
          <h1 className="mt-4 text-2xl font-semibold">Orvelle</h1>
          <p className="mt-1 text-sm text-[var(--muted)]">Sign in</p>
        </div>
      </div>
    </div>
  );
}
