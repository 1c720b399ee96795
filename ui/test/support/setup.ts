import { afterAll } from "vitest";
import { removeTempDirs } from "./tempDirs";

// Browser timing functions that notification code uses, for suites that run under plain Node.
if (typeof globalThis.requestAnimationFrame !== "function") {
  globalThis.requestAnimationFrame = (callback: FrameRequestCallback) => setTimeout(() => callback(Date.now()), 0) as unknown as number;
  globalThis.cancelAnimationFrame = (id: number) => clearTimeout(id);
}

afterAll(removeTempDirs);
