#!/usr/bin/env node
// A stand-in for a program with a loopback transport, for proving the
// browser-test harness on its own: serves a built front end on 127.0.0.1 with
// a random token, prints the same address line, and answers bridge calls
// through a small page runtime of its own with the global the front end
// expects (window.bridge).
//
//   node fake-program.mjs --dist DIR --version TEXT
import { randomBytes, timingSafeEqual } from "node:crypto";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, normalize, sep } from "node:path";
import { parseArgs } from "node:util";

const { values } = parseArgs({
  options: { dist: { type: "string" }, version: { type: "string", default: "0.0.0-test" } },
});
if (!values.dist) {
  console.error("fake-program: --dist is required");
  process.exit(2);
}
const root = normalize(values.dist);
const token = randomBytes(24).toString("base64url");
const COOKIE = "bridge_token";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".woff2": "font/woff2",
  ".json": "application/json",
};

// Each bound operation the fake answers; anything else is an error answer.
const operations = {
  "App.GetCurrentVersion": () => values.version,
};

const RUNTIME = `"use strict";
(() => {
  const listeners = new Map();
  window.bridge = {
    async call(name, args) {
      const res = await fetch("/__bridge/call", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ name, args }),
      });
      const answer = await res.json();
      if (answer.error !== undefined && answer.error !== null) throw new Error(answer.error);
      return answer.result;
    },
    on(name, listener) {
      const entry = { listener };
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(entry);
      return () => listeners.get(name)?.delete(entry);
    },
    async openUrl() {},
  };
})();
`;

function sameText(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && timingSafeEqual(x, y);
}

function authorised(req, url) {
  if (sameText(url.searchParams.get("token") ?? "", token)) return true;
  const cookies = (req.headers.cookie ?? "").split(";").map((c) => c.trim());
  return cookies.some((c) => c.startsWith(`${COOKIE}=`) && sameText(c.slice(COOKIE.length + 1), token));
}

function send(res, status, type, body, headers = {}) {
  res.writeHead(status, { "Content-Type": type, "Cache-Control": "no-store", ...headers });
  res.end(body);
}

async function serveFile(res, path) {
  // Inside the served folder only; any other path is the page itself.
  let file = normalize(join(root, path));
  if (!file.startsWith(root + sep) || path === "/" || path.endsWith("/")) file = join(root, "index.html");
  let body;
  try {
    body = await readFile(file);
  } catch {
    file = join(root, "index.html");
    body = await readFile(file);
  }
  const headers = { "Set-Cookie": `${COOKIE}=${token}; HttpOnly; SameSite=Strict; Path=/` };
  if (file.endsWith("index.html")) {
    body = Buffer.from(
      body.toString("utf8").replace("<head>", '<head>\n    <script src="/__bridge/runtime.js"></script>'),
    );
  }
  send(res, 200, TYPES[extname(file)] ?? "application/octet-stream", body, headers);
}

async function call(req, res) {
  let text = "";
  for await (const chunk of req) text += chunk;
  let name;
  let args;
  try {
    ({ name, args } = JSON.parse(text));
  } catch {
    return send(res, 400, "application/json", JSON.stringify({ error: "the call is not JSON" }));
  }
  const op = operations[name];
  if (!op) return send(res, 200, "application/json", JSON.stringify({ error: `unknown operation ${name}` }));
  return send(res, 200, "application/json", JSON.stringify({ result: op(...(args ?? [])) ?? null }));
}

const server = createServer((req, res) => {
  const url = new URL(req.url ?? "/", "http://127.0.0.1");
  if (!authorised(req, url)) return send(res, 403, "text/plain", "forbidden");
  const origin = req.headers.origin;
  if (origin !== undefined && origin !== `http://127.0.0.1:${server.address().port}`) {
    return send(res, 403, "text/plain", "forbidden");
  }
  if (url.pathname === "/__bridge/runtime.js") return send(res, 200, TYPES[".js"], RUNTIME);
  if (url.pathname === "/__bridge/call" && req.method === "POST") return call(req, res).catch(() => res.destroy());
  if (req.method !== "GET") return send(res, 405, "text/plain", "method not allowed");
  let path;
  try {
    path = decodeURIComponent(url.pathname);
  } catch {
    return send(res, 400, "text/plain", "bad path");
  }
  return serveFile(res, path).catch(() => send(res, 500, "text/plain", "no page"));
});

server.listen(0, "127.0.0.1", () => {
  console.log(`brindlework: open http://127.0.0.1:${server.address().port}/?token=${token} in a browser`);
});
const stop = () => {
  server.close(() => process.exit(0));
  server.closeAllConnections();
};
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
