// The sidebar's fold state, shared by the header's toggle and the shortcut.
import { create } from "zustand";

interface LayoutState {
  sidebarFolded: boolean;
  toggleSidebar(): void;
  setSidebarFolded(folded: boolean): void;
}

export const useLayoutStore = create<LayoutState>()((set) => ({
  sidebarFolded: false,
  toggleSidebar: () => set((s) => ({ sidebarFolded: !s.sidebarFolded })),
  setSidebarFolded: (sidebarFolded) => set({ sidebarFolded }),
}));
