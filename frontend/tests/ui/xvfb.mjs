// A private X server for the browser tests that run desktop macros: Xvfb on
// a display number it picks itself, and the X test program of the build
// (UI_X11_TEST_WINDOW) showing a picture and logging the clicks it gets.
import { execFile, spawn } from "node:child_process";
import { accessSync, constants, readFileSync } from "node:fs";
import { promisify } from "node:util";

const run = promisify(execFile);

export function haveProgram(name) {
  return (process.env.PATH ?? "").split(":").some((d) => {
    try {
      accessSync(`${d}/${name}`, constants.X_OK);
      return true;
    } catch {
      return false;
    }
  });
}

// One screen `monitors` times `width` wide, split into RandR monitors M0
// (primary), M1, ... from left to right. -noreset keeps the monitors when
// the last client leaves.
export async function startXvfb({ width, height, monitors = 1 }) {
  const child = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", `${monitors * width}x${height}x24`, "-noreset", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let err = "";
  child.stderr.on("data", (c) => (err += c.toString("utf8")));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const number = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`Xvfb reported no display number: ${err}`)), 20_000);
    child.stdout.on("data", (c) => {
      out += c.toString("utf8");
      const m = /^(\d+)\n/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    exited.then(() => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended: ${err}`));
    });
  });
  const display = `:${number}`;
  const env = { ...process.env, DISPLAY: display };
  if (monitors > 1) {
    for (let i = 0; i < monitors; i++) {
      const mm = `${width}/338x${height}/270+${i * width}+0`;
      await run("xrandr", ["--setmonitor", `M${i}`, mm, i === 0 ? "screen" : "none"], { env });
    }
    const { stdout } = await run("xrandr", ["--listmonitors"], { env });
    if (!stdout.startsWith(`Monitors: ${monitors}`)) throw new Error(`the ${monitors} monitors were not set up:\n${stdout}`);
  }
  return {
    display,
    env,
    async stop() {
      child.kill("SIGTERM");
      const killer = setTimeout(() => child.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(killer);
    },
  };
}

// The X test program showing `picture` at `x`, `y` (an unmanaged window of
// the picture's size), logging into `log`; `presses()` are the button
// presses it got, in root coordinates.
export async function showPicture(x, { picture, left = 0, top = 0, width, height, log }) {
  const program = process.env.UI_X11_TEST_WINDOW;
  if (!program) throw new Error("UI_X11_TEST_WINDOW is not set: run the browser tests through CTest");
  const child = spawn(program, ["--title", "Picture", "--geometry", `${width}x${height}+${left}+${top}`, "--picture", picture, "--log", log], {
    env: x.env,
    stdio: ["ignore", "ignore", "pipe"],
  });
  let err = "";
  child.stderr.on("data", (c) => (err += c.toString("utf8")));
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  const lines = () => {
    try {
      return readFileSync(log, "utf8").split("\n").filter(Boolean);
    } catch {
      return [];
    }
  };
  let ended = null;
  exited.then((e) => (ended = e));
  const deadline = Date.now() + 20_000;
  while (!lines().some((l) => l.startsWith("ready "))) {
    if (ended) throw new Error(`the picture window ended (code ${ended.code}): ${err}`);
    if (Date.now() > deadline) throw new Error(`the picture window never showed: ${err}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    presses: () =>
      lines()
        .map((l) => /^press (\d+) (-?\d+) (-?\d+)$/.exec(l))
        .filter(Boolean)
        .map((m) => ({ button: Number(m[1]), x: Number(m[2]), y: Number(m[3]) })),
    async stop() {
      if (!ended) child.kill("SIGTERM");
      await exited;
    },
  };
}
