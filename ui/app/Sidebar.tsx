// The two-column sidebar: brand, sections and links in the narrow column, the section's list in the wide.
import { CircleHelp, FolderOpen, Trash2, MessageSquare, MessageSquarePlus, MessageSquareText, Send, Table2 } from "lucide-react";
import { useEffect, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { AccountMenu } from "../features/settings/AccountMenu";
import { deleteTable } from "../features/tables/deleteTable";
import { openWhenReady } from "../features/tables/openTable";
import type { ChatRow, UnifiedTableRow } from "../store/types";
import { useChatStore } from "../features/chat/useChatStore";
import { Dialog } from "../widgets/Dialog";
import { formatCount } from "../widgets/format";
import { openUrl } from "../bridge/shell";
import { useDataStore } from "../store/useDataStore";
import { isNarrowOnly, useLayoutStore } from "../state/useLayoutStore";
import { Tip } from "../widgets/Tip";
import { runAction } from "./actions/registry";
import { FEEDBACK_URL } from "./buildSettings";
import { openStore } from "./startupStore";

export type Section = "tables" | "chats";

export function sectionOf(pathname: string): Section {
  return pathname === "/chats" ? "chats" : "tables";
}

export function Sidebar() {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const section = sectionOf(pathname);
  const folded = useLayoutStore((s) => s.sidebarFolded);
  const wide = !isNarrowOnly(pathname) && !folded;
  // The store may have been closed while no sidebar was shown (signed out, then in again).
  useEffect(() => void openStore(), []);

  return (
    <aside
      data-testid="sidebar"
      data-folded={!wide}
      className="sidebar flex h-full shrink-0 border-r border-[var(--line)] bg-[var(--panel)]"
      style={{ width: wide ? 350 : 64 }}
    >
      <nav aria-label="Sections" className="flex w-16 shrink-0 flex-col items-center gap-1 border-r border-[var(--line)] py-3">
        <button className="brand mb-3 flex flex-col items-center" onClick={() => navigate("/")} aria-label="Orvelle">
          <span className="brand-mark">O</span>
          <span className="mt-1 text-[11px] font-semibold leading-none">Orvelle</span>
          <span className="mt-0.5 text-[9px] uppercase tracking-wide text-[var(--muted)]">Desktop</span>
        </button>
        <Tip title="Tables" action="goTables">
          <button
            aria-label="Tables"
            aria-current={section === "tables"}
            className={`nav-btn ${section === "tables" ? "nav-btn-active" : ""}`}
            onClick={() => {
              void useDataStore.getState().loadUnifiedTables();
              navigate("/tables");
            }}
          >
            <Table2 size={20} aria-hidden />
          </button>
        </Tip>
        <Tip title="Chats" action="goChats">
          <button
            aria-label="Chats"
            aria-current={section === "chats"}
            className={`nav-btn ${section === "chats" ? "nav-btn-active" : ""}`}
            onClick={() => {
              void useDataStore.getState().loadChats();
              navigate("/chats");
            }}
          >
            <MessageSquare size={20} aria-hidden />
          </button>
        </Tip>
        <div className="mt-auto flex flex-col items-center gap-1">
          <Tip title="Give Feedback">
            <button aria-label="Feedback" className="nav-btn" onClick={() => void openUrl(FEEDBACK_URL).catch(console.error)}>
              <Send size={18} aria-hidden />
            </button>
          </Tip>
          <Tip title="Help & FAQ" action="goHelp">
            <button aria-label="Help" className="nav-btn" onClick={() => navigate("/help")}>
              <CircleHelp size={20} aria-hidden />
            </button>
          </Tip>
          <AccountMenu />
        </div>
      </nav>
      {wide && (section === "chats" ? <ChatList /> : <TableList />)}
    </aside>
  );
}

function ColumnHeader({ icon, title, children }: { icon: React.ReactNode; title: string; children: React.ReactNode }) {
  return (
    <div className="flex h-12 shrink-0 items-center justify-between border-b border-[var(--line)] px-3">
      <h2 className="flex items-center gap-2 text-sm font-semibold">
        {icon}
        {title}
      </h2>
      {children}
    </div>
  );
}

// The chat page's actions load with it; the list only reaches them on a click.
const chatActions = () => import("../features/chat/chatActions");

function ChatList() {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const { chats, isChatLoading } = useDataStore();
  const openId = useChatStore((s) => s.currentChatId);
  const [deleting, setDeleting] = useState<ChatRow | null>(null);
  const ordered = [...chats].sort((a, b) => b.updated_at - a.updated_at);
  const startNew = () => {
    void chatActions().then((m) => m.resetConversation());
    navigate("/chats");
  };
  return (
    <div className="flex min-w-0 flex-1 flex-col" data-testid="chat-list">
      <ColumnHeader icon={<MessageSquare size={16} aria-hidden />} title="Chats">
        <Tip title="Start a new conversation" action="newChat" side="bottom">
          <button className="btn-secondary" onClick={startNew}>
            <MessageSquarePlus size={15} aria-hidden />
            New Chat
          </button>
        </Tip>
      </ColumnHeader>
      {isChatLoading && ordered.length === 0 ? (
        <p className="p-3 text-sm text-[var(--muted)]">Loading chats...</p>
      ) : ordered.length === 0 ? (
        <div className="m-3 rounded-lg border border-dashed border-[var(--line)] p-4 text-sm">
          <p className="font-medium">No chats yet</p>
          <p className="mt-1 text-[var(--muted)]">Start a new conversation to begin chatting with AI assistants.</p>
          <button className="btn-primary mt-3" onClick={startNew}>Start New Chat</button>
        </div>
      ) : (
        <ul className="flex-1 overflow-y-auto p-2">
          {ordered.map((chat) => (
            <li key={chat.id} className="group relative" data-testid="chat-row">
              <button
                className={`list-row pr-9 ${chat.id === openId && pathname === "/chats" ? "list-row-active" : ""}`}
                aria-current={chat.id === openId}
                title={chat.title}
                onClick={() => void chatActions().then((m) => m.openChat(chat.id, () => navigate("/chats")))}
              >
                {chat.emoji ? <span className="emoji">{chat.emoji}</span> : <MessageSquareText size={15} aria-hidden className="shrink-0 text-[var(--muted)]" />}
                <span className="truncate">{chat.title}</span>
              </button>
              <button aria-label={`Delete ${chat.title}`} className="icon-btn invisible absolute right-1.5 top-1 group-hover:visible focus-visible:visible" onClick={() => setDeleting(chat)}>
                <Trash2 size={14} aria-hidden />
              </button>
            </li>
          ))}
        </ul>
      )}
      {deleting && (
        <Dialog title="Delete Chat" description="Are you sure you want to delete this chat? This action cannot be undone." onClose={() => setDeleting(null)} testId="delete-chat">
          <div className="flex justify-end gap-2">
            <button className="btn-secondary" onClick={() => setDeleting(null)}>Cancel</button>
            <button
              className="btn-primary bg-red-600 hover:bg-red-500"
              onClick={() => {
                const chat = deleting;
                setDeleting(null);
                void chatActions().then((m) => m.deleteChat(chat.id));
              }}
            >
              Delete
            </button>
          </div>
        </Dialog>
      )}
    </div>
  );
}

function tableLine(t: UnifiedTableRow): string {
  let columns = 0;
  try {
    columns = t.column_names ? (JSON.parse(t.column_names) as unknown[]).length : 0;
  } catch (error) {
    console.error("Failed to parse table data:", error);
  }
  return `${formatCount(t.num_rows ?? 0)} rows · ${columns} columns`;
}

function TableList() {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const { unifiedTables, isLoadingUnifiedTables } = useDataStore();
  const [deleting, setDeleting] = useState<UnifiedTableRow | null>(null);
  // The table being opened shows as the current one from the click on, while its page is read.
  const [opening, setOpening] = useState<string | null>(null);
  useEffect(() => setOpening(null), [pathname]);
  const tables = [...unifiedTables].sort((a, b) => b.created_at - a.created_at);
  return (
    <div className="flex min-w-0 flex-1 flex-col" data-testid="table-list">
      <ColumnHeader icon={<Table2 size={16} aria-hidden />} title="Tables">
        <Tip title="Open a new table" action="importFiles" side="bottom">
          <button className="btn-secondary" onClick={() => runAction("importFiles")}>
            <FolderOpen size={15} aria-hidden />
            Open
          </button>
        </Tip>
      </ColumnHeader>
      {isLoadingUnifiedTables && tables.length === 0 ? (
        <p className="p-3 text-sm text-[var(--muted)]">Loading tables...</p>
      ) : tables.length === 0 ? (
        <div className="m-3 rounded-lg border border-dashed border-[var(--line)] p-4 text-sm">
          <p className="font-medium">No tables yet</p>
          <p className="mt-1 text-[var(--muted)]">Tables will appear here once you chat with AI and generate data or open files.</p>
          <p className="mt-2 text-xs text-[var(--faint)]">Drag and drop files here to open</p>
          <button className="btn-primary mt-3" onClick={() => runAction("importFiles")}>
            <FolderOpen size={15} aria-hidden />
            Open File
          </button>
        </div>
      ) : (
        <ul className="flex-1 overflow-y-auto p-2">
          {tables.map((t) => {
            const to = `/tables/${encodeURIComponent(t.id)}`;
            return (
              <li key={t.id} className="group relative">
                <button
                  className={`list-row items-start pr-9 ${(opening ?? pathname) === to ? "list-row-active" : ""}`}
                  title={t.name}
                  onClick={() => {
                    setOpening(to);
                    void openWhenReady(t, () => navigate(to));
                  }}
                >
                  <Table2 size={15} aria-hidden className="mt-0.5 shrink-0 text-[var(--muted)]" />
                  <span className="min-w-0">
                    <span className="block truncate">{t.name}</span>
                    <span className="block text-xs text-[var(--muted)]">{tableLine(t)}</span>
                  </span>
                </button>
                <button aria-label={`Delete ${t.name}`} className="icon-btn invisible absolute right-1.5 top-1.5 group-hover:visible" onClick={() => setDeleting(t)}>
                  <Trash2 size={14} aria-hidden />
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {deleting && (
        <Dialog title="Delete Table" description="Are you sure you want to delete this table? This action cannot be undone." onClose={() => setDeleting(null)} testId="delete-table">
          <div className="flex justify-end gap-2">
            <button className="btn-secondary" onClick={() => setDeleting(null)}>Cancel</button>
            <button
              className="btn-primary bg-red-600 hover:bg-red-500"
              onClick={() => {
                const table = deleting;
                setDeleting(null);
                void deleteTable(table).then((deleted) => {
                  if (deleted && pathname === `/tables/${encodeURIComponent(table.id)}`) navigate("/tables");
                });
              }}
            >
              Delete
            </button>
          </div>
        </Dialog>
      )}
    </div>
  );
}
