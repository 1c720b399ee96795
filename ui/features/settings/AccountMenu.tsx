// The sidebar's account button and its menu: who is signed in (or "Guest"), Account, the other theme,
// Give Feedback, and Log out or Sign in.
import { LogIn, LogOut, MessageSquareHeart, Moon, Settings, Sun, UserRound } from "lucide-react";
import { useRef, useState } from "react";
import { useDismiss } from "../../widgets/useDismiss";
import { useNavigate } from "react-router";
import { keyLabel } from "../../app/actions/registry";
import { FEEDBACK_URL } from "../../app/buildSettings";
import { openUrl } from "../../bridge/shell";
import { resolvedTheme, toggleTheme, useThemeStore } from "../../state/useThemeStore";
import { Tip } from "../../widgets/Tip";
import { notify } from "../../widgets/notify";
import { logOut } from "./accountTasks";
import { initialsOf } from "./initials";
import { useSettingsStore } from "./settingsStore";

export function AccountMenu() {
  const navigate = useNavigate();
  const user = useSettingsStore((s) => s.user);
  const dark = resolvedTheme(useThemeStore((s) => s.theme)) === "dark";
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useDismiss(box, open, () => setOpen(false));
  const item = (label: string, icon: React.ReactNode, run: () => void, shortcut?: string) => (
    <button role="menuitem" className="list-row flex items-center gap-2" onClick={() => (setOpen(false), run())}>
      {icon}
      <span className="flex-1 text-left">{label}</span>
      {shortcut && <kbd className="text-xs text-[var(--faint)]">{shortcut}</kbd>}
    </button>
  );
  return (
    <div ref={box} className="relative">
      <Tip title="Account" action="goAccount">
        <button aria-label="Account" aria-haspopup="menu" aria-expanded={open} className="nav-btn" onClick={() => setOpen(!open)} data-testid="account-button">
          {user ? (
            <span className="flex size-7 items-center justify-center rounded-full bg-[var(--accent-soft)] text-xs font-semibold text-[var(--accent-text)]">{initialsOf(user)}</span>
          ) : (
            <UserRound size={20} aria-hidden />
          )}
        </button>
      </Tip>
      {open && (
        <div role="menu" className="card absolute bottom-0 left-full z-50 ml-2 w-64 p-1 shadow-xl" data-testid="account-menu">
          <div className="border-b border-[var(--line)] px-2 pb-2 pt-1">
            <p className="truncate text-sm font-medium">{user ? user.name : "Guest"}</p>
            <p className="truncate text-xs text-[var(--muted)]">{user ? user.email : "Not signed in"}</p>
          </div>
          <div className="pt-1">
            {/* Also signed out: keys of one's own need the settings page, and no sign-in. */}
            {item("Account", <Settings size={15} aria-hidden />, () => navigate("/account"), keyLabel("goAccount"))}
            {!user && item("Sign in", <LogIn size={15} aria-hidden />, () => navigate("/login"))}
            {item(dark ? "Light mode" : "Dark mode", dark ? <Sun size={15} aria-hidden /> : <Moon size={15} aria-hidden />, toggleTheme)}
            {item("Give Feedback", <MessageSquareHeart size={15} aria-hidden />, () => void openUrl(FEEDBACK_URL).catch(() => notify.error("Failed to open feedback page")))}
            {user && item("Log out", <LogOut size={15} aria-hidden />, () => void logOut())}
          </div>
        </div>
      )}
    </div>
  );
}
