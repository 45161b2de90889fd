// The UI figures of `make bench`, measured in Debian's Chromium against the
// real workbench over its loopback transport:
//   - bridge round trip: N calls of App.GetCurrentVersion, one after
//     another, from the page;
//   - status events: 20 runs on fake emulators behind a private ADB server
//     (frontend/tests/ui/emulators.mjs), each logging a line every 50 ms; the
//     "macro:status-update" events the page receives over some seconds,
//     with the device entries and log lines they carry.
//
//   UI_EMULATOR_HOST=PATH node bench/ui_bench.mjs --workbench PATH --frontend DIR
import { mkdtempSync, rmSync } from "node:fs";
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
const program = await startProgram({
  program: [args.workbench, "--loopback"],
  env: {
    HOME: scratch,
    XDG_CONFIG_HOME: join(scratch, "config"),
    XDG_DATA_HOME: join(scratch, "data"),
    ProgramData: join(scratch, "programdata"),
    ...emulators.env,
  },
  addressPattern: /^brindlework: open (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+) in a browser$/,
});
const browser = await launchBrowser();
try {
  const page = await (await browser.newContext({ viewport: { width: 1024, height: 768 } })).newPage();
  await page.goto(program.address);
  await page.waitForFunction(() => window.bridge !== undefined);

  // Bridge round trip, after a few calls to warm up.
  const perCall = await page.evaluate(async (n) => {
    for (let i = 0; i < 50; i++) await window.bridge.Call("App.GetCurrentVersion");
    const start = performance.now();
    for (let i = 0; i < n; i++) await window.bridge.Call("App.GetCurrentVersion");
    return ((performance.now() - start) * 1000) / n;
  }, CALLS);
  console.log(`bridge round trip: ${perCall.toFixed(1)} us per call (${CALLS} calls from the page, loopback transport)`);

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
} finally {
  await browser.close();
  await program.stop();
  await emulators.stop();
  rmSync(scratch, { recursive: true, force: true });
}
