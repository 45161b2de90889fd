// The browser-test harness: starts a program that serves the UI over its
// loopback transport, reads the address it prints, and drives Debian's
// Chromium (through playwright-core, never a downloaded browser) against it.
//
// Everything about the program under test comes from the environment, so the
// same tests run against any program that prints such an address line:
//   UI_PROGRAM          JSON array: the program and its arguments
//                       (default: this folder's fake-program.mjs serving FRONTEND_DIST)
//   UI_PROGRAM_ENV      JSON object of variables to set for it; "{tmp}" in a value
//                       stands for a fresh temporary folder (removed afterwards)
//   UI_ADDRESS_PATTERN  regular expression matched against each output line;
//                       its first group (or the group "address") is the address
//   UI_EXPECT_VERSION   the version the program answers to App.GetCurrentVersion
//   FRONTEND_DIST       the built front end (for the default program)
//   CHROMIUM            the browser program (default /usr/bin/chromium, else chromium on PATH)
import { spawn } from "node:child_process";
import { accessSync, constants, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

// The line the programs print when they serve over the loopback transport.
export const DEFAULT_ADDRESS_PATTERN =
  "^brindlework: open (http://127\\.0\\.0\\.1:\\d+/\\?token=\\S+) in a browser$";

const here = fileURLToPath(new URL(".", import.meta.url));

function parseJson(name, fallback) {
  const text = process.env[name];
  if (text === undefined || text === "") return fallback;
  try {
    return JSON.parse(text);
  } catch (error) {
    throw new Error(`${name} is not JSON: ${error.message}`);
  }
}

export function configFromEnv() {
  const version = process.env.UI_EXPECT_VERSION || "0.0.0-test";
  let program = parseJson("UI_PROGRAM", undefined);
  if (program === undefined) {
    const dist = process.env.FRONTEND_DIST || join(here, "../../dist");
    program = [process.execPath, join(here, "fake-program.mjs"), "--dist", dist, "--version", version];
  }
  if (!Array.isArray(program) || program.length === 0 || !program.every((a) => typeof a === "string")) {
    throw new Error("UI_PROGRAM must be a non-empty JSON array of texts");
  }
  const env = parseJson("UI_PROGRAM_ENV", {});
  if (typeof env !== "object" || env === null || Array.isArray(env)) {
    throw new Error("UI_PROGRAM_ENV must be a JSON object");
  }
  return {
    program,
    env,
    addressPattern: new RegExp(process.env.UI_ADDRESS_PATTERN || DEFAULT_ADDRESS_PATTERN),
    version,
  };
}

// A running program under test: `address` is what it printed; `output()`
// is everything it wrote so far, for failure messages.
export async function startProgram({ program, env = {}, addressPattern, startTimeoutMs = 60_000 }) {
  let scratch;
  // "{tmp}" in a variable or an argument: one fresh folder per program.
  const fill = (value) => {
    let v = String(value);
    if (v.includes("{tmp}")) {
      scratch ??= mkdtempSync(join(tmpdir(), "ui-program-"));
      v = v.replaceAll("{tmp}", scratch);
    }
    return v;
  };
  const childEnv = { ...process.env };
  for (const [key, value] of Object.entries(env)) childEnv[key] = fill(value);
  const [file, ...args] = program.map(fill);
  const child = spawn(file, args, { env: childEnv, stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  let exited = null;
  // A program that cannot be started reports an error and never exits.
  const exit = new Promise((resolve) => {
    child.once("exit", (code, signal) => {
      exited = { code, signal };
      resolve(exited);
    });
    child.once("error", () => {
      exited ??= { code: null, signal: null };
      resolve(exited);
    });
  });

  const address = await new Promise((resolve, reject) => {
    let pending = { stdout: "", stderr: "" };
    const timer = setTimeout(() => {
      reject(new Error(`${file} printed no address line matching ${addressPattern} in time; its output:\n${log}`));
    }, startTimeoutMs);
    const onData = (stream) => (chunk) => {
      const text = chunk.toString("utf8");
      log += text;
      pending[stream] += text;
      const lines = pending[stream].split("\n");
      pending[stream] = lines.pop() ?? "";
      for (const line of lines) {
        const m = addressPattern.exec(line.replace(/\r$/, ""));
        if (m) {
          clearTimeout(timer);
          resolve(m.groups?.address ?? m[1] ?? m[0]);
        }
      }
    };
    child.stdout.on("data", onData("stdout"));
    child.stderr.on("data", onData("stderr"));
    child.once("error", (error) => {
      clearTimeout(timer);
      reject(new Error(`cannot start ${file}: ${error.message}`));
    });
    exit.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`${file} ended (code ${code}, signal ${signal}) before printing its address; its output:\n${log}`));
    });
  }).catch(async (error) => {
    child.kill("SIGKILL");
    await exit;
    if (scratch) rmSync(scratch, { recursive: true, force: true });
    throw error;
  });

  return {
    address,
    output: () => log,
    exited: () => exited,
    async stop() {
      // The programs it started of its own (the inspector, from the
      // builder's button) outlive it: they are ended after it.
      const children = exited === null ? childrenOf(child.pid) : [];
      if (exited === null) {
        child.kill("SIGTERM");
        const killer = setTimeout(() => child.kill("SIGKILL"), 10_000);
        await exit;
        clearTimeout(killer);
      }
      await endAll(children);
      if (scratch) rmSync(scratch, { recursive: true, force: true });
      return exited;
    },
  };
}

// The processes whose parent is `pid`, from /proc.
function childrenOf(pid) {
  const found = [];
  let entries = [];
  try {
    entries = readdirSync("/proc");
  } catch {
    return found;
  }
  for (const name of entries) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      // "pid (command) state ppid ...": the command may hold blanks.
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) found.push(Number(name));
    } catch {
      // gone already
    }
  }
  return found;
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// SIGTERM, then SIGKILL to whatever still runs after 15 s.
async function endAll(pids) {
  for (const pid of pids) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // gone already
    }
  }
  const deadline = Date.now() + 15_000;
  while (pids.some(alive) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  for (const pid of pids.filter(alive)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // gone already
    }
  }
}

function findChromium() {
  const candidates = process.env.CHROMIUM
    ? [process.env.CHROMIUM]
    : ["/usr/bin/chromium", ...(process.env.PATH ?? "").split(delimiter).filter(Boolean).map((d) => join(d, "chromium"))];
  for (const c of candidates) {
    try {
      accessSync(c, constants.X_OK);
      return c;
    } catch {
      // next one
    }
  }
  throw new Error(`no Chromium found (${candidates.join(", ")}): run scripts/install-deps or set CHROMIUM`);
}

// Debian's Chromium, headless; without the background services it would try
// to reach the network, which a test machine does not have.
export async function launchBrowser() {
  const args = [
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  // Chromium refuses to start as root with its sandbox on; CI runs as root.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: findChromium(), headless: true, args });
}

// A page that records what would otherwise go unnoticed: script errors,
// console errors (security-policy refusals among them) and failed requests.
export async function openPage(browser) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  // The browser asks for an icon of its own accord; the UI has none.
  const isIcon = (url) => URL.canParse(url) && new URL(url).pathname === "/favicon.ico";
  page.on("console", (msg) => {
    if (msg.type() === "error" && !isIcon(msg.location().url)) problems.push(`console error: ${msg.text()}`);
  });
  page.on("requestfailed", (req) => {
    if (!isIcon(req.url())) problems.push(`request failed: ${req.url()} ${req.failure()?.errorText ?? ""}`);
  });
  return { page, context, problems };
}
