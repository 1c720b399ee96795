import { defineConfig } from "vitest/config";

// Benchmarks print figures; they run only from bench/ (make bench), never with the tests.
export default defineConfig({
  test: { include: ["bench/**/*.bench.{ts,tsx}"], environment: "node", testTimeout: 120000, setupFiles: ["test/support/setup.ts"] },
});
