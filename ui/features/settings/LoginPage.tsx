// "/login": signing in to the service in the system browser, or with a pasted link. It has no sidebar.
import { ArrowLeft, Moon, Sun } from "lucide-react";
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { openUrl } from "../../bridge/shell";
import { resolvedTheme, toggleTheme, useThemeStore } from "../../state/useThemeStore";
import { notify } from "../../widgets/notify";
import { FadingGrid } from "./FadingGrid";
import { signInWithPastedLink } from "./manualSignIn";
import { signInAddress, type SignInWay } from "./signInAddress";
import { useSettingsStore } from "./settingsStore";

const WAYS: { label: string; way: SignInWay; failure: string; primary?: boolean }[] = [
  { label: "Continue with Google", way: { provider: "google" }, failure: "Failed to open authentication page. Please try again.", primary: true },
  { label: "Sign up", way: { mode: "signup" }, failure: "Failed to open sign up page. Please try again." },
  { label: "Log in", way: { mode: "login" }, failure: "Failed to open login page. Please try again." },
];

const MISSION: [string, string][] = [
  ["Collect: AI-Assisted Web Crawling", "Describe what you need and an agent browses, reads and extracts the tables for you, checking them against the page."],
  ["Open: Millions of Rows in Seconds", "CSV, JSON, JSONL and Parquet files open in place, however large, and page instantly."],
  ["Analyze: Ask Questions, Get Answers", "Ask in words or in SQL; every table, from a file or a chat, answers the same way."],
  ["Your Data Stays Yours", "Files, chats and tables stay on this computer. Keys of your own go straight to their provider."],
];

function ManualCode() {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    setBusy(true);
    const failure = await signInWithPastedLink(text);
    setBusy(false);
    if (failure) return setError(failure);
    setOpen(false);
    setText("");
    setError(null);
  };
  if (!open)
    return (
      <button className="text-sm text-[var(--muted)] hover:underline" onClick={() => setOpen(true)}>
        Enter code manually
      </button>
    );
  return (
    <div className="w-full" data-testid="manual-sign-in">
      <input
        autoFocus
        className="field w-full font-mono text-xs"
        placeholder="Paste your login link here"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && text.trim() && !busy && void submit()}
      />
      {error && <p className="mt-1.5 text-xs text-red-600 dark:text-red-400" role="alert">{error}</p>}
      <div className="mt-2 flex justify-end gap-2">
        <button className="btn-secondary" onClick={() => (setOpen(false), setText(""), setError(null))}>Cancel</button>
        <button className="btn-primary" disabled={!text.trim() || busy} onClick={() => void submit()}>Submit</button>
      </div>
    </div>
  );
}

export default function LoginPage() {
  const navigate = useNavigate();
  const dark = resolvedTheme(useThemeStore((s) => s.theme)) === "dark";
  const signedIn = useSettingsStore((s) => s.isAuthenticated);
  useEffect(() => {
    if (signedIn) navigate("/", { replace: true });
  }, [signedIn, navigate]);
  const go = (way: SignInWay, failure: string) => void openUrl(signInAddress(way)).catch(() => notify.error(failure));
  return (
    <div className="relative flex h-screen flex-col overflow-hidden bg-[var(--bg)]" data-testid="login-page">
      <FadingGrid />
      <div className="relative z-10 flex gap-1 p-3">
        <button aria-label="Go back" className="icon-btn" onClick={() => (history.length > 1 ? navigate(-1) : navigate("/tables"))}>
          <ArrowLeft size={18} aria-hidden />
        </button>
        <button aria-label="Toggle theme" className="icon-btn" onClick={toggleTheme}>
          {dark ? <Sun size={18} aria-hidden /> : <Moon size={18} aria-hidden />}
        </button>
      </div>
      <div className="relative z-10 grid flex-1 grid-cols-1 items-center gap-10 px-10 pb-10 md:grid-cols-2">
        <div className="mx-auto flex w-full max-w-xs flex-col items-center gap-3">
          <span className="brand-mark brand-mark-lg">O</span>
          <h1 className="text-2xl font-semibold">Orvelle</h1>
          {WAYS.map(({ label, way, failure, primary }) => (
            <button key={label} className={`${primary ? "btn-primary" : "btn-secondary"} w-full justify-center`} onClick={() => go(way, failure)}>
              {label}
            </button>
          ))}
          <ManualCode />
        </div>
        <div className="mx-auto max-w-md">
          <h2 className="text-lg font-semibold">Our Mission</h2>
          <p className="mt-1 text-[var(--muted)]">Empower anyone to collect, open, and analyze data at any scale</p>
          {MISSION.map(([title, body]) => (
            <div key={title} className="mt-4">
              <h3 className="text-sm font-medium">{title}</h3>
              <p className="text-sm text-[var(--muted)]">{body}</p>
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
