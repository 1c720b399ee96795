// The one key listener of the window, at the root so the shortcuts that work everywhere also work on
// the sign-in page; and the navigation actions, which belong to no single page.
import { useLayoutEffect, useRef } from "react";
import { useLocation, useNavigate } from "react-router";
import { placeOf } from "./actions";
import { isTextField } from "./keys";
import { handleKey, useAction } from "./registry";

export function useShortcuts(): void {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const place = useRef(placeOf(pathname));
  place.current = placeOf(pathname);

  useAction("goTables", () => void navigate("/tables"));
  useAction("goChats", () => void navigate("/chats"));
  useAction("goHelp", () => void navigate("/help"));
  useAction("goAccount", () => void navigate("/account"));

  // Attached with the first commit, so keys work as soon as the page shows.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => handleKey(event, place.current, isTextField(event.target));
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
