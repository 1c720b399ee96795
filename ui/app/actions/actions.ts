// Every action of the interface that has a key, declared once: its keys, its label, where it applies and
// its place on the help page. The shortcut listener, the tooltips and the help page all read this list;
// pages and dialogs attach the handlers (useAction).
import {
  ArrowLeft,
  ArrowRight,
  CircleHelp,
  Copy,
  Database,
  FileUp,
  Info,
  MessageSquare,
  MessageSquarePlus,
  PanelLeft,
  Play,
  RefreshCw,
  Save,
  Scissors,
  Table2,
  UserRound,
  type LucideIcon,
} from "lucide-react";
import type { KeyCombo } from "./keys";

/** The page a route shows, as the shortcuts see it. */
export type Place = "chat" | "tables" | "table" | "help" | "account" | "login" | "other";

/** A dialog whose actions answer while it is open (it is open while its handler is attached). */
export type DialogScope = "sqlBuilder";

export type Scope = "everywhere" | { pages: readonly Place[] } | { dialog: DialogScope };

export type HelpGroup = "Navigation" | "General" | "Table View" | "SQL Dialog";

export interface ActionDef {
  keys: KeyCombo;
  label: string;
  scope: Scope;
  /** Answers while the focus is in a text field, a text box or a choice list. */
  inTextFields?: boolean;
  /** Pages where the key is swallowed: its default is suppressed and nothing else happens. */
  swallowOn?: readonly Place[];
  help?: { group: HelpGroup; icon: LucideIcon };
}

const primary = (key: string): KeyCombo => ({ key, mod: "primary" });
const ctrlOrMeta = (key: string): KeyCombo => ({ key, mod: "ctrlOrMeta" });
const TABLES: readonly Place[] = ["tables", "table"];
const TABLE: readonly Place[] = ["table"];

export const ACTIONS = {
  goTables: { keys: primary("1"), label: "Tables", scope: "everywhere", help: { group: "Navigation", icon: Table2 } },
  goChats: { keys: primary("2"), label: "Chats", scope: "everywhere", help: { group: "Navigation", icon: MessageSquare } },
  goHelp: { keys: primary("0"), label: "Help", scope: "everywhere", help: { group: "Navigation", icon: CircleHelp } },
  goAccount: { keys: primary(","), label: "Account", scope: "everywhere", help: { group: "Navigation", icon: UserRound } },
  toggleSidebar: {
    keys: ctrlOrMeta("b"),
    label: "Toggle sidebar",
    scope: { pages: ["chat", "tables", "table"] },
    inTextFields: true,
    swallowOn: ["help", "account"],
    help: { group: "General", icon: PanelLeft },
  },
  newChat: { keys: primary("n"), label: "New chat", scope: { pages: ["chat"] }, help: { group: "General", icon: MessageSquarePlus } },
  importFiles: { keys: primary("o"), label: "Open file", scope: { pages: TABLES }, help: { group: "General", icon: FileUp } },
  details: { keys: ctrlOrMeta("i"), label: "Details panel", scope: { pages: TABLE }, help: { group: "Table View", icon: Info } },
  prevPage: { keys: ctrlOrMeta("["), label: "Prev page", scope: { pages: TABLE }, help: { group: "Table View", icon: ArrowLeft } },
  nextPage: { keys: ctrlOrMeta("]"), label: "Next page", scope: { pages: TABLE }, help: { group: "Table View", icon: ArrowRight } },
  copyRows: { keys: ctrlOrMeta("c"), label: "Copy rows", scope: { pages: TABLE }, help: { group: "Table View", icon: Copy } },
  split: { keys: ctrlOrMeta("d"), label: "Split CSV", scope: { pages: TABLE }, help: { group: "Table View", icon: Scissors } },
  sqlBuilder: { keys: ctrlOrMeta("k"), label: "SQL with AI", scope: { pages: TABLE }, help: { group: "Table View", icon: Database } },
  exportCsv: { keys: ctrlOrMeta("s"), label: "Export CSV", scope: { pages: TABLE }, help: { group: "Table View", icon: Save } },
  refresh: { keys: ctrlOrMeta("r"), label: "Refresh", scope: { pages: TABLE }, help: { group: "Table View", icon: RefreshCw } },
  sqlSubmit: {
    keys: ctrlOrMeta("Enter"),
    label: "Generate / Execute",
    scope: { dialog: "sqlBuilder" },
    inTextFields: true,
    help: { group: "SQL Dialog", icon: Play },
  },
} as const satisfies Record<string, ActionDef>;

export type ActionId = keyof typeof ACTIONS;

export const ACTION_IDS = Object.keys(ACTIONS) as ActionId[];

export const HELP_GROUPS: readonly HelpGroup[] = ["Navigation", "General", "Table View", "SQL Dialog"];

export function placeOf(pathname: string): Place {
  if (pathname === "/chats") return "chat";
  if (pathname === "/tables") return "tables";
  if (pathname.startsWith("/tables/")) return "table";
  if (pathname === "/help") return "help";
  if (pathname === "/account") return "account";
  if (pathname === "/login") return "login";
  return "other";
}
