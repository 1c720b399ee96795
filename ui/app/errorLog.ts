// Rendering failures caught by the error screen, with a time stamp and a context record.

export interface ErrorContext {
  componentStack?: string | null;
  errorBoundary: true;
}

export function logError(error: unknown, context: ErrorContext): void {
  console.error(`[${new Date().toISOString()}] Error:`, error, "\nContext:", context);
}
