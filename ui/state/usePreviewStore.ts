// The preview panel beside the conversation: tips, the browser view or a table.
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";

export type PreviewType = "tips" | "web" | "table";

interface PreviewState {
  previewType: PreviewType;
  selectedTableId: string | null;
  /** 0, or the time of the last request to open the SQL query builder. */
  sqlDialogTrigger: number;
  /** A chat's browser view lies over the panel now (not persisted; notifications keep clear of it). */
  browserViewShown: boolean;
  setPreviewType(type: PreviewType): void;
  setSelectedTableId(id: string | null): void;
  openSqlDialog(): void;
}

export const usePreviewStore = create<PreviewState>()(
  persist(
    (set) => ({
      previewType: "tips",
      selectedTableId: null,
      sqlDialogTrigger: 0,
      browserViewShown: false,
      setPreviewType: (previewType) => set({ previewType }),
      setSelectedTableId: (selectedTableId) => set({ selectedTableId }),
      openSqlDialog: () => set({ previewType: "table", sqlDialogTrigger: Date.now() }),
    }),
    {
      name: "preview-storage",
      storage: createJSONStorage(() => (typeof localStorage === "undefined" ? memoryStorage : localStorage)),
      partialize: (s) => ({ previewType: s.previewType, selectedTableId: s.selectedTableId }),
    },
  ),
);

// Outside a page (tests under Node) the state lives in memory.
const memoryValues = new Map<string, string>();
const memoryStorage = {
  getItem: (k: string) => memoryValues.get(k) ?? null,
  setItem: (k: string, v: string) => void memoryValues.set(k, v),
  removeItem: (k: string) => void memoryValues.delete(k),
};
