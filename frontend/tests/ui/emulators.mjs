// Fake emulators behind a private real ADB server, for the browser tests
// that run macros: one fake-emulator-host process (tests/fakes/programs),
// started under the name "LdVBoxHeadless" so the workbench's emulator scan
// reports its ports as "LD Player". Give `env` to the program under test so
// that it talks to this ADB server and not to one on 5037.
import { spawn } from "node:child_process";
import { copyFileSync, linkSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const HOST_NAME = "LdVBoxHeadless";

function hostProgram() {
  const path = process.env.UI_EMULATOR_HOST;
  if (!path) throw new Error("UI_EMULATOR_HOST is not set: run the UI tests through CTest");
  return path;
}

export async function startEmulators({ count = 1, screen, startTimeoutMs = 60_000 } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "ui-emulators-"));
  const program = join(dir, HOST_NAME);
  // The scan goes by the executable's name: a hard link keeps it cheap.
  try {
    linkSync(hostProgram(), program);
  } catch {
    copyFileSync(hostProgram(), program);
  }
  const args = ["--count", String(count)];
  if (screen) args.push("--screen", screen);
  const child = spawn(program, args, { stdio: ["pipe", "pipe", "pipe"] });
  let log = "";
  child.stderr.on("data", (c) => (log += c.toString("utf8")));
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  const queued = [];
  lines.on("line", (line) => {
    const w = waiting.shift();
    if (w) w(line);
    else queued.push(line);
  });
  const nextLine = (timeoutMs) =>
    new Promise((resolve, reject) => {
      if (queued.length) return resolve(queued.shift());
      const timer = setTimeout(() => reject(new Error(`fake-emulator-host answered nothing; its output:\n${log}`)), timeoutMs);
      waiting.push((line) => {
        clearTimeout(timer);
        resolve(line);
      });
      exited.then(({ code, signal }) => {
        clearTimeout(timer);
        reject(new Error(`fake-emulator-host ended (code ${code}, signal ${signal}); its output:\n${log}`));
      });
    });

  let ready;
  try {
    const first = await nextLine(startTimeoutMs);
    if (!first.startsWith("emulators: ")) throw new Error(`unexpected first line ${first}; output:\n${log}`);
    ready = JSON.parse(first.slice("emulators: ".length));
  } catch (error) {
    child.kill("SIGKILL");
    rmSync(dir, { recursive: true, force: true });
    throw error;
  }

  // One request at a time: answers come back in order.
  let chain = Promise.resolve();
  const ask = (request) => {
    const answer = chain.then(async () => {
      child.stdin.write(`${request}\n`);
      const line = await nextLine(10_000);
      if (line.startsWith("error: ")) throw new Error(`${request}: ${line}`);
      return line;
    });
    chain = answer.catch(() => {});
    return answer;
  };

  return {
    adbPort: ready.adbPort,
    ports: ready.ports,
    env: { ANDROID_ADB_SERVER_PORT: String(ready.adbPort) },
    output: () => log,
    async setScreen(index, pngPath) {
      await ask(`screen ${index} ${pngPath}`);
    },
    // The command lines emulator `index` has run ("input tap 5 5", ...).
    async commands(index) {
      const line = await ask(`commands ${index}`);
      return JSON.parse(line.slice("commands: ".length));
    },
    async clearCommands(index) {
      await ask(`clear ${index}`);
    },
    async stop() {
      child.stdin.end();
      const killer = setTimeout(() => child.kill("SIGKILL"), 10_000);
      await exited;
      clearTimeout(killer);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
