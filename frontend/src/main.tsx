import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { RouterProvider } from "react-router";
import { setNonce } from "get-nonce";
import { makeRouter } from "./app/router";
import { startWindowEvents } from "./app/windowEvents";
import "./styles.css";

// The page's security policy admits style elements only with this build's
// nonce; the dialogs' scroll lock writes one.
const nonce = document.querySelector<HTMLMetaElement>('meta[name="style-nonce"]')?.content;
if (nonce) setNonce(nonce);

const root = document.getElementById("root");
if (!root) throw new Error("the page has no #root element");
const router = makeRouter();
startWindowEvents((to) => router.navigate(to));
createRoot(root).render(
  <StrictMode>
    <RouterProvider router={router} />
  </StrictMode>,
);
