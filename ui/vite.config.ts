import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The host embeds dist/ into the executable and serves it from its own origin.
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: { outDir: "dist", emptyOutDir: true, assetsInlineLimit: 0 },
  server: { port: 1420, strictPort: true },
});
