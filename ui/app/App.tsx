// The root: error screen, theme, key listener, routes and the notification area; start-up work runs
// once. Every page but the tables home loads on demand, so launch carries only the first screen.
import { lazy, Suspense, useLayoutEffect } from "react";
import { Navigate, Route, Routes, useNavigate } from "react-router";
import { AppRouter } from "./AppRouter";
import { setNavigator } from "./navigation";
import { Toaster } from "sonner";
import { DropOverlay } from "../features/tables/DropOverlay";
import { ImportingOverlay } from "../features/tables/ImportingOverlay";
import "../features/tables/startupTasks";
import "../features/settings/accountTasks";
import { TablesHome } from "../features/tables/TablesHome";
import { LazyTablePage } from "../features/tables/tablePageCode";
import { resolvedTheme, useThemeStore } from "../state/useThemeStore";
import { useShortcuts } from "./actions/useShortcuts";
import { ErrorBoundary } from "./ErrorBoundary";
import { Layout, PageLoading } from "./Layout";
import { useStartupTasks } from "./startup";
import "./startupStore";
import "./automation";
import "./browserViews";
import { usePreviewStore } from "../state/usePreviewStore";
import { useApplyTheme } from "./useApplyTheme";
import { ConfirmDialog } from "../widgets/ConfirmDialog";

const ChatPage = lazy(() => import("../features/chat/ChatPage"));
const AccountPage = lazy(() => import("../features/settings/AccountPage"));
const LoginPage = lazy(() => import("../features/settings/LoginPage"));
const HelpPage = lazy(() => import("../features/help/HelpPage"));

/** The route table, with the key listener that every route shares (the sign-in page included). */
export function AppRoutes() {
  useShortcuts();
  const navigate = useNavigate();
  useLayoutEffect(() => {
    setNavigator((to) => void navigate(to));
    return () => setNavigator(null);
  }, [navigate]);
  return (
    <Routes>
      <Route
        path="/login"
        element={
          <Suspense fallback={<PageLoading />}>
            <LoginPage />
          </Suspense>
        }
      />
      <Route element={<Layout />}>
        <Route path="/chats" element={<ChatPage />} />
        <Route path="/account" element={<AccountPage />} />
        <Route path="/tables" element={<TablesHome />} />
        <Route path="/tables/:id" element={<LazyTablePage />} />
        <Route path="/help" element={<HelpPage />} />
      </Route>
      <Route path="*" element={<Navigate to="/tables" replace />} />
    </Routes>
  );
}

const VIEW_CLEAR_OFFSET = { left: 72, bottom: 16 };
const VIEW_CLEAR_STYLE = { "--width": "270px" } as React.CSSProperties;

export function App() {
  useApplyTheme();
  useStartupTasks();
  const theme = resolvedTheme(useThemeStore((s) => s.theme));
  // A shown browser view covers the right of the window: notifications keep clear of it, narrowed into
  // the sidebar's list column so they cover neither the conversation nor its input.
  const viewShown = usePreviewStore((s) => s.browserViewShown);
  return (
    <ErrorBoundary>
      <DropOverlay />
      <ImportingOverlay />
      <AppRouter>
        <AppRoutes />
      </AppRouter>
      <ConfirmDialog />
      <Toaster
        richColors
        closeButton
        position={viewShown ? "bottom-left" : "bottom-right"}
        // Otherwise above the table page's pager bar, so a notice never covers Previous, the page or Next.
        offset={viewShown ? VIEW_CLEAR_OFFSET : { bottom: 60, right: 16 }}
        style={viewShown ? VIEW_CLEAR_STYLE : undefined}
        theme={theme}
      />
    </ErrorBoundary>
  );
}
