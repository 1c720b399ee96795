// Replaces the page by the error screen when rendering fails anywhere below it. Anything may be thrown,
// not only errors: a thrown text is the message; nothing usable gives the general one.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { errorText } from "../bridge/invoke";
import { logError } from "./errorLog";

interface State {
  failed: boolean;
  message: string;
}

export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false, message: "" };

  static getDerivedStateFromError(error: unknown): State {
    return { failed: true, message: errorText(error) || "An unexpected error occurred" };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("ErrorBoundary caught an error:", error);
    console.error("Error info:", info);
    logError(error, { componentStack: info.componentStack, errorBoundary: true });
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="flex h-screen items-center justify-center bg-[var(--bg)] p-6" data-testid="error-screen">
        <div role="alert" className="card w-full max-w-md shadow-sm">
          <h1 className="text-lg font-semibold">Something went wrong</h1>
          <p className="mt-2 break-words text-sm text-[var(--muted)]">{this.state.message}</p>
          <div className="mt-4 flex gap-2">
            <button className="btn-primary" onClick={() => this.setState({ failed: false, message: "" })}>Try Again</button>
            <button className="btn-secondary" onClick={() => window.location.reload()}>Reload Page</button>
          </div>
          <p className="mt-4 text-xs text-[var(--muted)]">
            If this error persists, please check the console for more details or contact support.
          </p>
        </div>
      </div>
    );
  }
}
