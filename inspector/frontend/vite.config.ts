import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
// The workbench's style nonce (see there); the inspector's page has the same
// policy and shares the workbench's accessible parts (src/ui/primitives.tsx).
import { styleNonce } from "../../frontend/scripts/style-nonce.mjs";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The CMake build points these at its own folder, so a build never writes
// into the source tree.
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
    // The shared parts live in the workbench's folder; their packages come
    // from this project's own node_modules, so the page holds one React and
    // one nonce store.
    dedupe: ["react", "react-dom", "radix-ui", "get-nonce"],
  },
  base: "/",
  build: {
    outDir,
    emptyOutDir: true,
    // One script bundle and one style sheet: the program embeds every file
    // of the folder, and the page's security policy allows only its own.
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rolldownOptions: {
      output: { codeSplitting: false },
    },
  },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
  },
});
