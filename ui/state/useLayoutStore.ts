// The sidebar's fold as the user set it, shared by the header's toggle and the shortcut. Pages without
// the wide column show the narrow one whatever this says, so leaving them gives the user's fold back.
import { create } from "zustand";

interface LayoutState {
  sidebarFolded: boolean;
  toggleSidebar(): void;
}

export const useLayoutStore = create<LayoutState>()((set) => ({
  sidebarFolded: false,
  toggleSidebar: () => set((s) => ({ sidebarFolded: !s.sidebarFolded })),
}));

/** Pages that show only the sidebar's narrow column. */
export function isNarrowOnly(pathname: string): boolean {
  return pathname === "/account" || pathname === "/help";
}
