// Replaces the page by the error screen when rendering fails anywhere below it.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { logError } from "./errorLog";

interface State {
  error: Error | null;
}

export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: Error): State {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error("ErrorBoundary caught an error:", error);
    console.error("Error info:", info);
    logError(error, { componentStack: info.componentStack, errorBoundary: true });
  }

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="flex h-screen items-center justify-center bg-neutral-50 p-6 dark:bg-neutral-950">
        <div role="alert" className="w-full max-w-md rounded-lg border border-neutral-200 bg-white p-6 shadow-sm dark:border-neutral-800 dark:bg-neutral-900">
          <h1 className="text-lg font-semibold">Something went wrong</h1>
          <p className="mt-2 text-sm text-neutral-600 dark:text-neutral-400">{error.message || "An unexpected error occurred"}</p>
          <div className="mt-4 flex gap-2">
            <button className="btn-primary" onClick={() => this.setState({ error: null })}>Try Again</button>
            <button className="btn-secondary" onClick={() => window.location.reload()}>Reload Page</button>
          </div>
          <p className="mt-4 text-xs text-neutral-500">
            If this error persists, please check the console for more details or contact support.
          </p>
        </div>
      </div>
    );
  }
}
