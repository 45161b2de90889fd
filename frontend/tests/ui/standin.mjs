// The workbench against the local stand-in of the maker's server: starts the
// stand-in (UI_STANDIN, a JSON array: the program and its arguments, on the
// port the workbench's built-in settings name), then the workbench trusting
// the stand-in's certificate authority, and reads the one-time codes the
// stand-in prints in place of its e-mails.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { startProgram } from "./harness.mjs";

export const STANDIN_ADDRESS_PATTERN = /^listening on (https:\/\/\S+)$/;

export function standinFromEnv() {
  const text = process.env.UI_STANDIN;
  if (!text) return undefined;
  const program = JSON.parse(text);
  if (!Array.isArray(program) || program.length === 0 || !program.every((a) => typeof a === "string")) {
    throw new Error("UI_STANDIN must be a non-empty JSON array of texts");
  }
  return program;
}

// What `probe` (it may be async) first gives that is not empty, false or
// undefined, asked again every 100 ms.
export async function until(what, probe, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The port the stand-in's command line names.
export function standinPort(standin) {
  const at = standin.indexOf("--port");
  return at >= 0 ? Number(standin[at + 1]) : NaN;
}

// options.dataDir: the stand-in's data folder instead of the command line's
// own; options.env: more variables for the workbench.
export async function startWithStandIn(config, standin, options = {}) {
  let args = standin;
  if (options.dataDir) {
    const at = standin.indexOf("--data-dir");
    args = at >= 0 ? standin.map((a, i) => (i === at + 1 ? options.dataDir : a)) : [...standin, "--data-dir", options.dataDir];
  }
  const server = await startProgram({ program: args, addressPattern: STANDIN_ADDRESS_PATTERN });
  let program;
  try {
    const caFile = await until("the stand-in's CA file line", () => /^ca file: (.+)$/m.exec(server.output())?.[1]?.trim());
    program = await startProgram({ ...config, env: { ...config.env, ...options.env, BRINDLE_CA_FILE: caFile } });
  } catch (error) {
    await server.stop();
    throw error;
  }
  return {
    server,
    program,
    // The newest code of a purpose ("activation" or "reset") sent to an address.
    code(purpose, email) {
      return until(`the ${purpose} code for ${email}`, () => {
        const pattern = new RegExp(`^${purpose} code for ${email.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}: (\\d+)$`, "gm");
        const all = [...server.output().matchAll(pattern)];
        return all.at(-1)?.[1];
      });
    },
    async stop() {
      await program?.stop();
      await server.stop();
    },
  };
}

// One screenshot per page, kept as a test artefact (never compared).
export async function screenshot(page, name) {
  const dir = process.env.UI_ARTIFACTS_DIR;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`), fullPage: true });
}

// A help guide's picture: the window as the user sees it, without the
// notices and tooltips of the moment, kept beside the artefacts as
// "guide-NAME.png" (frontend/scripts/help-pictures.mjs makes the guides'
// images from them).
export async function guidePicture(page, name) {
  const dir = process.env.UI_ARTIFACTS_DIR;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  // Hidden through the elements' own style: the page's policy refuses a
  // style sheet put in from outside.
  const hide = (on) =>
    page.evaluate((v) => {
      for (const el of document.querySelectorAll(".notice-viewport, .tooltip")) el.style.visibility = v;
    }, on ? "hidden" : "");
  await hide(true);
  try {
    await page.screenshot({ path: join(dir, `guide-${name}.png`) });
  } finally {
    await hide(false);
  }
}

// The bound calls a page makes, as the program receives them.
export function recordCalls(page) {
  const calls = [];
  page.on("request", (req) => {
    if (req.method() !== "POST" || !req.url().includes("/_bridge/call")) return;
    const body = req.postData() ?? "";
    try {
      const message = JSON.parse(body.startsWith("c") ? body.slice(1) : body);
      calls.push({ name: message.name, args: message.args });
    } catch {
      // not a call
    }
  });
  return {
    named: (name) => calls.filter((c) => c.name === name),
    last: (name) => calls.filter((c) => c.name === name).at(-1),
    clear: () => calls.splice(0),
  };
}

// Gathers the page's errors and the refusals of its security policy into
// `problems`, which a test's last step finds empty.
export function watchProblems(page, problems, refusal = /Content Security Policy|Refused to/i) {
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (msg) => {
    if (msg.type() === "error" && refusal.test(msg.text())) problems.push(msg.text());
  });
}

// A new account, signed up and activated through the bound calls with the
// stand-in's code, then signed in on the sign-in page: its form submitted
// with Enter (`press`) or its button. The page starts on the sign-in page.
export async function signUpAndSignIn(page, world, user, { press = false } = {}) {
  const bridge = (name, ...args) => page.evaluate(([n, a]) => window.bridge.Call(n, ...a), [name, args]);
  await bridge("AuthService.SignupWithEmailAndPassword", user);
  await bridge("UserService.ActivateUser", { email: user.email, code: await world.code("activation", user.email) });
  // Signing up leads to the activation page: start over at sign-in.
  await page.goto(world.program.address);
  await page.getByLabel("Email address").fill(user.email);
  await page.getByLabel("Password").fill(user.password);
  if (press) await page.getByLabel("Password").press("Enter");
  else await page.getByRole("button", { name: "Sign in", exact: true }).click();
}

// In-app navigation, as a link would do it.
export function goInApp(page, path) {
  return page.evaluate((p) => {
    window.history.pushState({}, "", p);
    window.dispatchEvent(new PopStateEvent("popstate"));
  }, path);
}

// Picks an option of the combobox labelled `label` inside `scope`; the
// open list is the page's.
export async function chooseOption(page, scope, label, option) {
  await scope.getByRole("combobox", { name: label, exact: true }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

// Pastes text into an element as the clipboard would.
export async function pasteText(locator, text) {
  await locator.evaluate((el, t) => {
    const data = new DataTransfer();
    data.setData("text/plain", t);
    el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

// ---- saved flow graphs, as the builder writes them ----

export const execConfig = (name, type, properties) => ({
  name,
  type,
  properties,
  error_config: { target_block_id: null, max_retries: null, retry_delay: null, action: "stop" },
});

export const staticProperty = (name, type, v) => ({
  name,
  type,
  resolver_context: { source_type: "static", value: v, target_block_id: null, property_path: null },
});

export const flowNode = (id, type, label, executionConfig = {}) => ({
  id,
  type,
  position: { x: 0, y: 0 },
  data: { label, blockConfig: { isValid: true }, executionConfig, branch: "root" },
});

// The edges that join the nodes one after another; `extra` is laid over each.
export function chainEdges(nodes, extra = {}) {
  const ids = nodes.map((n) => n.id);
  return ids.slice(1).map((to, i) => ({ id: `e${ids[i]}-${to}`, source: ids[i], target: to, type: "edge-with-button", ...extra }));
}

// Start, `count` one-second waits, end: every node at 0, 0, as the flow
// model leaves them.
export function waitChainNodes(count) {
  return [
    { id: "start", type: "start", position: { x: 0, y: 0 }, data: { label: "Start", branch: "root" } },
    ...Array.from({ length: count }, (_, i) => ({
      id: `w${i}`,
      type: "wait",
      position: { x: 0, y: 0 },
      data: { label: `Wait ${i}`, branch: "root", blockConfig: { duration: 1000, isValid: true }, executionConfig: {} },
    })),
    { id: "end", type: "end", position: { x: 0, y: 0 }, data: { label: "End", branch: "root" } },
  ];
}
