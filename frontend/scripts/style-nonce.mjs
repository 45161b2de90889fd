// The security policy of both front ends admits no inline script and, for
// styles, only style elements carrying this nonce: the dialogs' scroll lock
// and the select lists write such elements, and get the nonce from the page
// (main.tsx). A fresh one per build, put where the page's index.html says
// __BRINDLE_STYLE_NONCE__.
import { randomBytes } from "node:crypto";

/** @returns {import("vite").Plugin} */
export function styleNonce() {
  const nonce = randomBytes(18).toString("base64");
  return {
    name: "brindle-style-nonce",
    transformIndexHtml: (html) => html.replaceAll("__BRINDLE_STYLE_NONCE__", nonce),
  };
}
