// Listens for the shortcuts on the whole window and carries them out: navigation and the sidebar here,
// everything else handed to the page that owns it.
import { useLayoutEffect } from "react";
import { useLocation, useNavigate } from "react-router";
import { useLayoutStore } from "./useLayoutStore";
import { dispatchShortcut, isTextField, placeOf, shortcutFor } from "./shortcuts";

export function useShortcuts(): void {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const toggleSidebar = useLayoutStore((s) => s.toggleSidebar);

  // Attached with the first commit, so keys work as soon as the page shows.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = shortcutFor(
        {
          key: event.key,
          metaKey: event.metaKey,
          ctrlKey: event.ctrlKey,
          altKey: event.altKey,
          inTextField: isTextField(event.target),
          inSqlBuilder: document.querySelector("[data-sql-builder]") !== null,
        },
        placeOf(pathname),
      );
      if (!action) return;
      event.preventDefault();
      switch (action) {
        case "goTables": return void navigate("/tables");
        case "goChats": return void navigate("/chats");
        case "goHelp": return void navigate("/help");
        case "goAccount": return void navigate("/account");
        case "toggleSidebar": return toggleSidebar();
        case "swallow": return;
        default:
          dispatchShortcut(action);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [navigate, pathname, toggleSidebar]);
}
