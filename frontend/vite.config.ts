import { randomBytes } from "node:crypto";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The CMake build points these at its own folder, so a build never writes
// into the source tree; without them, `npm run gen && npm run build` works
// here alone.
const generatedDir = process.env.BRINDLE_BRIDGE_DIR || here("./src/generated");
const outDir = process.env.BRINDLE_DIST_DIR || here("./dist");
const cacheDir = process.env.BRINDLE_VITE_CACHE || here("./node_modules/.vite");

// The security policy admits no inline script and, for styles, only style
// elements carrying this nonce: the dialogs' scroll lock and the select's
// viewport write such elements, and get their nonce from the page (see
// main.tsx). A fresh one per build; the policy is the page's own meta element.
function styleNonce(): Plugin {
  const nonce = randomBytes(18).toString("base64");
  return {
    name: "brindle-style-nonce",
    transformIndexHtml: (html) => html.replaceAll("__BRINDLE_STYLE_NONCE__", nonce),
  };
}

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
