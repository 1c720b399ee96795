// Beside the conversation on wide windows: tips, the browser panel or the chat's tables.
import { Globe, Lightbulb, LoaderCircle, Table2 } from "lucide-react";
import { useAgentStore } from "../../agents/useAgentStore";
import { usePreviewStore, type PreviewType } from "../../state/usePreviewStore";
import { ChatTablesPanel } from "../tables/ChatTablesPanel";
import { Tip } from "../../widgets/Tip";
import { BrowserPanel } from "./BrowserPanel";
import { TipsView } from "./TipsView";
import { useBrowserStore, chatKey } from "./useBrowserStore";
import { useChatStore } from "./useChatStore";

const selectTable = (table: { id: string }) => usePreviewStore.getState().setSelectedTableId(table.id);

export function PreviewPanel() {
  const previewType = usePreviewStore((s) => s.previewType);
  const selectedTableId = usePreviewStore((s) => s.selectedTableId);
  const tables = useChatStore((s) => s.tables);
  const chatId = useChatStore((s) => s.currentChatId);
  const runningHere = useBrowserStore((s) => !!s.running[chatKey(chatId)]);
  const browser = useAgentStore((s) => s.agents["browser-use"]);
  const extraction = useAgentStore((s) => s.agents["text-generation"]);
  const browsing = runningHere && browser.status === "running" && browser.progress.focus === "browser";
  const extracting = runningHere && extraction.status === "running";

  const toggles: { type: PreviewType; label: string; tip: string; icon: React.ReactNode }[] = [
    { type: "tips", label: "Tips", tip: "Get started with examples", icon: <Lightbulb size={15} aria-hidden /> },
    {
      type: "web",
      label: "Web",
      tip: browsing ? "Browser agent - browsing web..." : "Web preview",
      icon: browsing ? <LoaderCircle size={15} className="animate-spin" aria-hidden /> : <Globe size={15} aria-hidden />,
    },
    {
      type: "table",
      label: "Table",
      tip: extracting ? "Extracting table data..." : "Table view",
      icon: extracting ? <LoaderCircle size={15} className="animate-spin" aria-hidden /> : <Table2 size={15} aria-hidden />,
    },
  ];

  return (
    <section className="hidden min-w-0 flex-1 flex-col border-l border-[var(--line)] md:flex" data-testid="preview-panel">
      <div role="group" aria-label="Preview" className="flex shrink-0 gap-1 border-b border-[var(--line)] p-2">
        {toggles.map((t) => (
          <Tip key={t.type} title={t.tip} side="bottom">
            <button
              aria-pressed={previewType === t.type}
              className={`list-row w-auto ${previewType === t.type ? "list-row-active" : ""}`}
              onClick={() => usePreviewStore.getState().setPreviewType(t.type)}
            >
              {t.icon}
              {t.label}
            </button>
          </Tip>
        ))}
      </div>
      {previewType === "tips" && <TipsView />}
      {previewType === "web" && <BrowserPanel />}
      <ChatTablesPanel
        tables={tables}
        selectedTableId={selectedTableId}
        generating={extracting}
        chatId={chatId}
        shown={previewType === "table"}
        onSelect={selectTable}
        // The builder's table becomes the selected one. The panel opens the builder itself: asking
        // for it again here would answer each request with a new one, for as long as the clock moved
        // while the panel re-rendered.
        onSql={selectTable}
      />
    </section>
  );
}
