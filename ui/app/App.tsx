// The root: error screen, theme, routes and the notification area; start-up work runs once.
import { BrowserRouter, Navigate, Route, Routes } from "react-router";
import { Toaster } from "sonner";
import { HelpPage } from "../pages/HelpPage";
import { AccountPage, ChatPage, LoginPage, TablePage, TablesHome } from "../pages/Placeholders";
import { ErrorBoundary } from "./ErrorBoundary";
import { Layout } from "./Layout";
import { useStartupTasks } from "./startup";
import { useApplyTheme } from "./theme";

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/login" element={<LoginPage />} />
      <Route element={<Layout />}>
        <Route path="/chats" element={<ChatPage />} />
        <Route path="/account" element={<AccountPage />} />
        <Route path="/tables" element={<TablesHome />} />
        <Route path="/tables/:id" element={<TablePage />} />
        <Route path="/help" element={<HelpPage />} />
      </Route>
      <Route path="*" element={<Navigate to="/tables" replace />} />
    </Routes>
  );
}

export function App() {
  useApplyTheme();
  useStartupTasks();
  return (
    <ErrorBoundary>
      <BrowserRouter>
        <AppRoutes />
      </BrowserRouter>
      <Toaster richColors closeButton position="bottom-right" />
    </ErrorBoundary>
  );
}
