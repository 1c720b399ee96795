// The two-column sidebar: sections and links in the narrow column, the section's list in the wide one.
import { useEffect } from "react";
import { useLocation, useNavigate } from "react-router";
import { openUrl } from "../bridge/shell";
import { useDataStore } from "../store/useDataStore";
import { FEEDBACK_URL } from "./buildSettings";
import { dispatchShortcut } from "./shortcuts";
import { Tip } from "./Tip";
import { useLayoutStore } from "./useLayoutStore";

export type Section = "tables" | "chats";

export function sectionOf(pathname: string): Section {
  return pathname === "/chats" ? "chats" : "tables";
}

async function openSidebarData() {
  try {
    const data = useDataStore.getState();
    await data.initDb();
    await Promise.all([data.loadChats(), data.loadUnifiedTables()]);
  } catch (error) {
    console.error("Failed to initialize sidebar:", error);
  }
}

export function Sidebar({ wide }: { wide: boolean }) {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const section = sectionOf(pathname);
  const folded = useLayoutStore((s) => s.sidebarFolded);

  useEffect(() => {
    void openSidebarData();
  }, []);

  const showWide = wide && !folded;
  return (
    <aside className="flex h-full shrink-0 border-r border-neutral-200 dark:border-neutral-800" style={{ width: showWide ? 350 : 64 }}>
      <div className="flex w-16 flex-col items-center gap-2 border-r border-neutral-200 py-3 dark:border-neutral-800">
        <button className="mb-2 flex flex-col items-center" onClick={() => navigate("/")} aria-label="Orvelle">
          <span className="flex h-8 w-8 items-center justify-center rounded-md bg-indigo-600 font-bold text-white">O</span>
          <span className="mt-1 text-[10px] font-semibold">Orvelle</span>
          <span className="text-[9px] text-neutral-500">Desktop</span>
        </button>
        <Tip title="Tables" keys="⌘ 1">
          <button
            aria-label="Tables"
            aria-current={section === "tables"}
            className={`nav-btn ${section === "tables" ? "nav-btn-active" : ""}`}
            onClick={() => {
              void useDataStore.getState().loadUnifiedTables();
              navigate("/tables");
            }}
          >
            ▦
          </button>
        </Tip>
        <Tip title="Chats" keys="⌘ 2">
          <button
            aria-label="Chats"
            aria-current={section === "chats"}
            className={`nav-btn ${section === "chats" ? "nav-btn-active" : ""}`}
            onClick={() => {
              void useDataStore.getState().loadChats();
              navigate("/chats");
            }}
          >
            💬
          </button>
        </Tip>
        <div className="mt-auto flex flex-col items-center gap-2">
          <Tip title="Give Feedback">
            <button aria-label="Feedback" className="nav-btn" onClick={() => void openUrl(FEEDBACK_URL).catch(console.error)}>✉</button>
          </Tip>
          <Tip title="Help & FAQ" keys="⌘ 0">
            <button aria-label="Help" className="nav-btn" onClick={() => navigate("/help")}>?</button>
          </Tip>
          <button aria-label="Account" className="nav-btn" onClick={() => navigate("/account")}>👤</button>
        </div>
      </div>
      {showWide && (section === "chats" ? <ChatList /> : <TableList />)}
    </aside>
  );
}

function ChatList() {
  const navigate = useNavigate();
  const { chats, isChatLoading } = useDataStore();
  return (
    <div className="flex min-w-0 flex-1 flex-col">
      <div className="flex items-center justify-between p-3">
        <h2 className="font-semibold">💬 Chats</h2>
        <button className="btn-secondary" onClick={() => navigate("/chats")}>New Chat</button>
      </div>
      {isChatLoading ? (
        <p className="p-3 text-sm text-neutral-500">Loading chats...</p>
      ) : chats.length === 0 ? (
        <div className="p-3 text-sm">
          <p className="font-medium">No chats yet</p>
          <p className="text-neutral-500">Start a new conversation to begin chatting with AI assistants.</p>
          <button className="btn-primary mt-3" onClick={() => navigate("/chats")}>Start New Chat</button>
        </div>
      ) : (
        <ul className="overflow-y-auto">
          {chats.map((chat) => (
            <li key={chat.id}>
              <button className="list-row" title={chat.title} onClick={() => navigate("/chats")}>
                {chat.emoji && <span className="mr-1">{chat.emoji}</span>}
                <span className="truncate">{chat.title}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function TableList() {
  const navigate = useNavigate();
  const { unifiedTables, isLoadingUnifiedTables } = useDataStore();
  return (
    <div className="flex min-w-0 flex-1 flex-col">
      <div className="flex items-center justify-between p-3">
        <h2 className="font-semibold">▦ Tables</h2>
        <button className="btn-secondary" onClick={() => dispatchShortcut("importFiles")}>
          Open
        </button>
      </div>
      {isLoadingUnifiedTables ? null : (
        <ul className="overflow-y-auto">
          {unifiedTables.map((t) => (
            <li key={t.id}>
              <button className="list-row" title={t.name} onClick={() => navigate(`/tables/${encodeURIComponent(t.id)}`)}>
                <span className="truncate">{t.name}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
