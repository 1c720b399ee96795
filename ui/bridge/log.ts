// Lines for the application's log file, written by the host.
import { invoke } from "./invoke";

export function logToHost(level: "error" | "warn" | "info" | "debug", message: string): void {
  void invoke("log:log", { level, message }).catch(() => undefined);
}
