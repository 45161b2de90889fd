// The UI figures of `make bench`, measured in Debian's Chromium against the
// real workbench over its loopback transport:
//   - bridge round trip: N calls of App.GetCurrentVersion, one after
//     another, from the page;
//   - status events: 20 runs on fake emulators behind a private ADB server
//     (frontend/tests/ui/emulators.mjs), each logging a line every 50 ms; the
//     "macro:status-update" events the page receives over some seconds,
//     with the device entries and log entries they carry;
//   - builder: with the stand-in of the maker's server (--standin, its
//     program and arguments as a JSON array), the time from opening the
//     builder on a 500-block macro until its last block is laid out.
//
//   UI_EMULATOR_HOST=PATH node bench/ui_bench.mjs --workbench PATH --frontend DIR [--standin JSON]
import { mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith("--") ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []),
);
for (const need of ["workbench", "frontend"]) {
  if (!args[need]) {
    console.error(`ui_bench: --${need} is missing`);
    process.exit(2);
  }
}
const { launchBrowser, startProgram } = await import(pathToFileURL(join(args.frontend, "tests/ui/harness.mjs")).href);
const { startEmulators } = await import(pathToFileURL(join(args.frontend, "tests/ui/emulators.mjs")).href);
const { chainEdges, goInApp, signUpAndSignIn, startWithStandIn, waitChainNodes } = await import(
  pathToFileURL(join(args.frontend, "tests/ui/standin.mjs")).href
);

const CALLS = Number(process.env.UI_BENCH_CALLS || 2000);
const DEVICES = Number(process.env.UI_BENCH_DEVICES || 20);
const SECONDS = Number(process.env.UI_BENCH_SECONDS || 10);

// A macro that counts and logs a line every 50 ms, for ever.
const stat = (name, type, value) => ({ name, type, resolver_context: { source_type: "static", value } });
const counter = { name: "variable", type: "string", resolver_context: { source_type: "variable", target_block_id: "", property_path: "n" } };
const command = (id, type, properties) => ({ id, type, name: id, properties });
const DOCUMENT = JSON.stringify({
  name: "ui bench",
  target_device: "mobile",
  assets: [],
  commands: [
    command("start", "create_variable", [stat("variableName", "string", "n"), stat("variableType", "string", "number"), stat("initialValue", "number", 0)]),
    command("top", "label", []),
    command("count", "variable_operation", [stat("value", "number", 1), counter, stat("operation", "string", "add")]),
    command("report", "log", [stat("message", "string", "tick"), counter]),
    command("pause", "wait", [stat("duration", "number", 50)]),
    command("again", "jump_to", [stat("target_block_id", "string", "top")]),
  ],
});

const scratch = mkdtempSync(join(tmpdir(), "ui-bench-"));
const emulators = await startEmulators({ count: DEVICES });
const config = {
  program: [args.workbench, "--loopback"],
  env: {
    HOME: scratch,
    XDG_CONFIG_HOME: join(scratch, "config"),
    XDG_DATA_HOME: join(scratch, "data"),
    ProgramData: join(scratch, "programdata"),
    ...emulators.env,
  },
  addressPattern: /^brindlework: open (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+) in a browser$/,
};
// With the stand-in, the workbench signs in at it (for the builder figure).
const standin = args.standin ? JSON.parse(args.standin).map((a) => a.replaceAll("{tmp}", join(scratch, "standin"))) : null;
let world = null;
let program;
if (standin) {
  try {
    world = await startWithStandIn(config, standin);
    program = world.program;
  } catch (error) {
    console.log(`builder: the stand-in did not start (${error.message.split("\n")[0]})`);
  }
}
program ??= await startProgram(config);
const browser = await launchBrowser();
try {
  const page = await (await browser.newContext({ viewport: { width: 1024, height: 768 } })).newPage();
  await page.goto(program.address);
  await page.waitForFunction(() => window.bridge !== undefined);
  const bridge = (name, ...a) => page.evaluate(([n, v]) => window.bridge.Call(n, ...v), [name, a]);

  // Bridge round trip, after a few calls to warm up.
  const perCall = await page.evaluate(async (n) => {
    for (let i = 0; i < 50; i++) await window.bridge.Call("App.GetCurrentVersion");
    const start = performance.now();
    for (let i = 0; i < n; i++) await window.bridge.Call("App.GetCurrentVersion");
    return ((performance.now() - start) * 1000) / n;
  }, CALLS);
  console.log(`bridge round trip: ${perCall.toFixed(1)} us per call (${CALLS} calls from the page, loopback transport)`);
  const raw = await rawRoundTrip(program.address, CALLS);
  console.log(`bridge round trip, one-write HTTP client: ${raw.toFixed(1)} us per call (${CALLS} calls, a connection each)`);

  // Status events with the devices running.
  await page.evaluate(() => {
    window.__status = { events: 0, entries: 0, logs: 0, running: new Set(), first: 0, last: 0 };
    window.bridge.EventsOn("macro:status-update", (map) => {
      const s = window.__status;
      s.events += 1;
      s.last = performance.now();
      if (s.first === 0) s.first = s.last;
      for (const devices of Object.values(map ?? {})) {
        for (const [id, entry] of Object.entries(devices)) {
          s.entries += 1;
          s.logs += entry.logs?.length ?? 0;
          if (entry.status === "running") s.running.add(id);
        }
      }
    });
  });
  for (let i = 0; i < emulators.ports.length; i++) {
    await page.evaluate(
      ([id, port, doc]) => window.bridge.Call("MacroExecutionService.StartEmulatorDevice", id, 1, port, doc, 7, 1, false),
      [i + 1, emulators.ports[i], DOCUMENT],
    );
  }
  await page.waitForFunction((n) => window.__status.running.size >= n, emulators.ports.length, { timeout: 120_000 });
  await page.evaluate(() => Object.assign(window.__status, { events: 0, entries: 0, logs: 0, first: 0 }));
  await page.waitForTimeout(SECONDS * 1000);
  const s = await page.evaluate(() => ({ ...window.__status, running: window.__status.running.size }));
  const span = Math.max((s.last - s.first) / 1000, 1e-9);
  // Events are counted between the first and the last one of the window.
  const perSecond = (n) => (s.events > 1 ? (n * (s.events - 1)) / s.events / span : 0);
  console.log(
    `status events with ${emulators.ports.length} devices running: ${perSecond(s.events).toFixed(2)} events/s, ` +
      `${perSecond(s.entries).toFixed(1)} device updates/s, ${perSecond(s.logs).toFixed(1)} log entries/s ` +
      `(${s.events} events in ${SECONDS} s)`,
  );
  for (let i = 0; i < emulators.ports.length; i++) {
    await page.evaluate((id) => window.bridge.Call("MacroExecutionService.StopDevice", id).catch(() => {}), i + 1);
  }

  if (world) {
    try {
      await builderFigure(page, bridge);
    } catch (error) {
      console.log(`builder: failed (${error.message.split("\n")[0]})`);
    }
  }
} finally {
  await browser.close();
  if (world) await world.stop();
  else await program.stop();
  await emulators.stop();
  rmSync(scratch, { recursive: true, force: true });
}

// Signs up and in at the stand-in, stores a macro of 500 wait blocks in a
// chain (as the flow model writes them: every node at 0, 0) and times the
// builder from its opening to the last block's laid-out position, then to
// the whole graph standing still.
async function builderFigure(page, bridge) {
  const email = "bench@example.com";
  const password = "Abcdef1!";
  await signUpAndSignIn(page, world, { email, password, first_name: "Bench", last_name: "Mark" }, { press: true });
  await page.waitForURL((u) => new URL(u).pathname === "/macros");
  const macro = await bridge("MacroService.CreateMacro", {
    name: "Long chain",
    description: "",
    target_device: "mobile",
    ai_instructions: null,
    category_id: (await bridge("MacroService.ListMacroCategories"))[0].id,
  });
  const nodes = waitChainNodes(500);
  const edges = chainEdges(nodes);
  await bridge("MacroService.UpdateMacro", macro.id, { name: "Long chain", description: "", blocks: { nodes, edges } });

  const began = Date.now();
  await goInApp(page, `/builder/${macro.id}`);
  // The last block, away from 0, 0 where the flow model leaves it; or the
  // error page of a build without the builder.
  const laid = page
    .waitForFunction(
      () => {
        const last = document.querySelector('.react-flow__node[data-id="w499"]');
        return last !== null && !/translate\(0px, 0px\)/.test(last.style.transform);
      },
      null,
      { timeout: 120_000, polling: 10 },
    )
    .then(() => true);
  const missing = page.getByRole("heading", { name: "Oops!" }).waitFor({ timeout: 120_000 }).then(() => false);
  if (!(await Promise.race([laid, missing]).catch(() => false))) {
    console.log("builder: no laid-out 500-block macro was shown (is the builder page built?)");
    return;
  }
  const laidOut = Date.now() - began;
  console.log(`builder: 500-block macro loaded and laid out in ${laidOut} ms (${nodes.length} nodes, ${edges.length} edges)`);
}

// The same call from a client that writes each request in one piece on a
// connection of its own (the transport answers one request per
// connection): what the server itself takes, apart from the browser's
// fetch machinery.
async function rawRoundTrip(address, n) {
  const url = new URL(address);
  const token = url.searchParams.get("token");
  const body = 'c{"name":"App.GetCurrentVersion","args":[],"callbackID":"raw"}';
  const request =
    `POST /_bridge/call HTTP/1.1\r\nHost: ${url.host}\r\nX-Bridge-Token: ${token}\r\n` +
    `Content-Type: text/plain\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
  const one = () =>
    new Promise((resolve, reject) => {
      let answer = "";
      const socket = net.connect(Number(url.port), url.hostname, () => socket.write(request));
      socket.on("data", (chunk) => (answer += chunk));
      socket.on("error", reject);
      socket.on("close", () => (answer.startsWith("HTTP/1.1 200") ? resolve() : reject(new Error(answer.slice(0, 80)))));
    });
  for (let i = 0; i < 50; i++) await one();
  const start = performance.now();
  for (let i = 0; i < n; i++) await one();
  return ((performance.now() - start) * 1000) / n;
}
