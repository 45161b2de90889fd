#!/usr/bin/env node
// A stand-in for a program with a loopback transport, for proving the
// browser-test harness on its own. It speaks the loopback transport's form:
// prints the address line with a random token; loading that address sets the
// token cookie and redirects to the same path without the token; every other
// request needs the cookie (or the X-Bridge-Token header) and the server's
// own Host and Origin; unknown paths serve index.html, into which it puts the
// page runtime (window.bridge, the global the front end expects); calls are
// "c" + {"name","args","callbackID"} posted to /_bridge/call.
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
const token = randomBytes(32).toString("hex");
let host = "";
let cookieName = "";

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

const RUNTIME = `(function () {
  "use strict";
  if (window.bridge) return;
  var listeners = Object.create(null);
  var counter = 0;
  function call(target, args) {
    counter += 1;
    var message = { args: args, callbackID: String(target) + "-" + counter };
    if (typeof target === "number") message.id = target; else message.name = String(target);
    return fetch("/_bridge/call", { method: "POST", credentials: "same-origin", body: "c" + JSON.stringify(message) })
      .then(function (r) { return r.json(); })
      .then(function (answer) {
        if (answer.error !== undefined && answer.error !== null) throw String(answer.error);
        return answer.result;
      });
  }
  window.bridge = {
    transport: "loopback",
    Call: function (name) { return call(name, Array.prototype.slice.call(arguments, 1)); },
    CallByNumber: function (id) { return call(id, Array.prototype.slice.call(arguments, 1)); },
    EventsOn: function (name, callback) {
      var entry = { callback: callback };
      (listeners[name] = listeners[name] || []).push(entry);
      return function () {
        var list = listeners[name] || [];
        var i = list.indexOf(entry);
        if (i >= 0) list.splice(i, 1);
      };
    },
    EventsOff: function () { for (var i = 0; i < arguments.length; i++) delete listeners[arguments[i]]; },
    BrowserOpenURL: function () { return Promise.resolve(); },
  };
})();
`;

function sameText(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && timingSafeEqual(x, y);
}

function send(res, status, type, body, headers = {}) {
  res.writeHead(status, { "Content-Type": type, "Cache-Control": "no-store", ...headers });
  res.end(body);
}

// True when the request may go on; otherwise it has been answered.
function allowed(req, res, url) {
  if (req.headers.host !== host) return send(res, 403, "text/plain", "forbidden: wrong host"), false;
  if (req.headers.origin !== undefined && req.headers.origin !== `http://${host}`) {
    return send(res, 403, "text/plain", "forbidden: foreign origin"), false;
  }
  const header = req.headers["x-bridge-token"];
  const cookie = (req.headers.cookie ?? "")
    .split(";")
    .map((c) => c.trim())
    .find((c) => c.startsWith(`${cookieName}=`))
    ?.slice(cookieName.length + 1);
  if ((header && sameText(header, token)) || (cookie && sameText(cookie, token))) return true;
  if (req.method === "GET" && sameText(url.searchParams.get("token") ?? "", token)) {
    send(res, 302, "text/plain", "", {
      "Set-Cookie": `${cookieName}=${token}; Path=/; HttpOnly; SameSite=Strict`,
      Location: url.pathname,
    });
    return false;
  }
  send(res, 403, "text/plain", "forbidden: missing or wrong token");
  return false;
}

async function serveFile(res, path) {
  // Inside the served folder only; any other path is the page itself.
  let file = normalize(join(root, path));
  if (!file.startsWith(root + sep) || path.endsWith("/")) file = join(root, "index.html");
  let body;
  try {
    body = await readFile(file);
  } catch {
    file = join(root, "index.html");
    body = await readFile(file);
  }
  if (file.endsWith(".html")) {
    body = Buffer.from(body.toString("utf8").replace("<head>", '<head><script src="/_bridge/runtime.js"></script>'));
  }
  send(res, 200, TYPES[extname(file)] ?? "application/octet-stream", body);
}

async function call(req, res) {
  let text = "";
  for await (const chunk of req) text += chunk;
  let message;
  try {
    if (!text.startsWith("c")) throw new Error();
    message = JSON.parse(text.slice(1));
  } catch {
    return send(res, 400, "application/json", JSON.stringify({ error: "malformed call" }));
  }
  const op = operations[message.name];
  const answer = op
    ? { result: op(...(message.args ?? [])) ?? null, callbackid: message.callbackID }
    : { error: `unknown operation ${message.name}`, callbackid: message.callbackID };
  return send(res, 200, "application/json", JSON.stringify(answer));
}

const server = createServer((req, res) => {
  const url = new URL(req.url ?? "/", "http://127.0.0.1");
  if (!allowed(req, res, url)) return;
  if (url.pathname === "/_bridge/runtime.js") return send(res, 200, TYPES[".js"], RUNTIME);
  if (url.pathname === "/_bridge/call" && req.method === "POST") return call(req, res).catch(() => res.destroy());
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
  const { port } = server.address();
  host = `127.0.0.1:${port}`;
  cookieName = `bridge_token_${port}`;
  console.log(`brindlework: open http://${host}/?token=${token} in a browser`);
});
const stop = () => {
  server.close(() => process.exit(0));
  server.closeAllConnections();
};
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
