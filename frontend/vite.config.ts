import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { styleNonce } from "./scripts/style-nonce.mjs";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The CMake build points these at its own folder, so a build never writes
// into the source tree; without them, `npm run gen && npm run build` works
// here alone.
const generatedDir = process.env.BRINDLE_BRIDGE_DIR || here("./src/generated");
const outDir = process.env.BRINDLE_DIST_DIR || here("./dist");
const cacheDir = process.env.BRINDLE_VITE_CACHE || here("./node_modules/.vite");

export default defineConfig({
  plugins: [react(), styleNonce()],
  cacheDir,
  resolve: {
    alias: {
      "@generated": generatedDir,
      "@": here("./src"),
    },
  },
  // Absolute paths: the program answers every unknown path with index.html,
  // so the page may be opened at a route like /builder/12.
  base: "/",
  build: {
    outDir,
    emptyOutDir: true,
    // One script bundle and one style sheet: the program embeds every file
    // of the folder, and the page's security policy allows only its own.
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: { codeSplitting: false },
    },
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "scripts/**/*.test.ts"],
    environment: "node",
  },
});
