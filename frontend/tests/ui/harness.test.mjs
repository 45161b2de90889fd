// The harness's own edge cases, without a browser.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { test } from "node:test";
import { DEFAULT_ADDRESS_PATTERN, startProgram } from "./harness.mjs";

const node = process.execPath;
const pattern = new RegExp(DEFAULT_ADDRESS_PATTERN);

test("the default pattern takes the address out of the program's line", () => {
  const m = pattern.exec("brindlework: open http://127.0.0.1:40123/?token=Ab_9-z in a browser");
  assert.equal(m?.[1], "http://127.0.0.1:40123/?token=Ab_9-z");
  assert.equal(pattern.exec("brindlework: open http://10.0.0.1:40123/?token=x in a browser"), null);
});

test("reads the address from either output stream, among other lines, and stops the program", async () => {
  const script = `console.log("starting"); console.error("brindlework: open http://127.0.0.1:1/?token=t in a browser"); setInterval(() => {}, 1000);`;
  const program = await startProgram({ program: [node, "-e", script], addressPattern: pattern });
  assert.equal(program.address, "http://127.0.0.1:1/?token=t");
  const exit = await program.stop();
  assert.equal(exit.signal, "SIGTERM");
});

test("a named group picks the address, and {tmp} is a fresh folder removed afterwards", async () => {
  const script = `console.log("at " + process.env.HOME + " serving <http://x/>"); setInterval(() => {}, 1000);`;
  const program = await startProgram({
    program: [node, "-e", script],
    env: { HOME: "{tmp}/home" },
    addressPattern: /^at (?<home>\S+) serving <(?<address>[^>]+)>$/,
  });
  assert.equal(program.address, "http://x/");
  const home = /^at (\S+)/.exec(program.output())[1];
  assert.match(home, /ui-program-.*\/home$/);
  await program.stop();
  assert.equal(existsSync(home.replace(/\/home$/, "")), false);
});

test("a program that ends before printing its address fails with its output", async () => {
  await assert.rejects(
    startProgram({ program: [node, "-e", `console.log("bad settings"); process.exit(3)`], addressPattern: pattern }),
    (error) => error.message.includes("code 3") && error.message.includes("bad settings"),
  );
});

test("a program that cannot be started fails clearly", async () => {
  await assert.rejects(
    startProgram({ program: ["/nonexistent/program"], addressPattern: pattern }),
    /cannot start \/nonexistent\/program/,
  );
});
