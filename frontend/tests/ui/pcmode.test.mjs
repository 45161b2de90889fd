// PC Mode against the real workbench and the stand-in server on a private
// Xvfb split into two RandR monitors: the page lists both displays,
// identifies one, and runs a small desktop macro on the second display
// until its status reaches "stopped". The pointer's place on the X server
// shows that the macro's click was carried out.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { configFromEnv, launchBrowser } from "./harness.mjs";
import { chainEdges, execConfig as exec, flowNode as node, staticProperty as value } from "./standin.mjs";
import { recordCalls, screenshot, signUpAndSignIn, standinFromEnv, startWithStandIn, watchProblems } from "./standin.mjs";
import { haveProgram, startXvfb } from "./xvfb.mjs";

const run = promisify(execFile);
const config = configFromEnv();
const standin = standinFromEnv();

const EMAIL = "pia@example.com";
const PASSWORD = "Abcdef1!";
const WIDTH = 1280;
const HEIGHT = 1024;

// start → click (5, 7) → a user log line → a short wait → end.
function desktopGraph() {
  const nodes = [
    node("start", "start", "Start"),
    node("tap", "click", "Click", exec("Click", "click", [value("x", "number", 5), value("y", "number", 7), value("delay", "number", 0)])),
    node("say", "log", "Say", exec("Say", "log", [value("message", "string", "On screen two")])),
    node("hold", "wait", "Hold", exec("Hold", "wait", [value("duration", "number", 2500)])),
    node("end", "end", "End"),
  ];
  return { nodes, edges: chainEdges(nodes) };
}

const tools = ["Xvfb", "xrandr", "xdotool"].filter((t) => !haveProgram(t));
const skip = !standin ? "UI_STANDIN is not set" : tools.length ? `missing ${tools.join(", ")}` : false;

describe("PC Mode on two displays", { skip }, () => {
  let x;
  let world;
  let browser;
  let context;
  let page;
  let calls;
  let macroId;
  const problems = [];

  const notice = (text) => page.locator(".notice", { hasText: text }).first();
  const bridge = (name, ...args) => page.evaluate(([n, a]) => window.bridge.Call(n, ...a), [name, args]);
  const waitPath = (p) => page.waitForURL((u) => new URL(u).pathname === p);
  const status = () => page.getByRole("status").filter({ hasText: "Status:" }).locator("strong");

  before(async () => {
    // One screen two monitors wide: M0 (primary) and M1 to its right.
    x = await startXvfb({ width: WIDTH, height: HEIGHT, monitors: 2 });
    world = await startWithStandIn(config, standin, { env: { DISPLAY: x.display } });
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 1024, height: 768 }, acceptDownloads: true });
    page = await context.newPage();
    watchProblems(page, problems);
    calls = recordCalls(page);
    await page.goto(world.program.address);
    await page.getByRole("heading", { name: "Sign in", exact: true }).waitFor();
    await signUpAndSignIn(page, world, { email: EMAIL, password: PASSWORD, first_name: "Pia", last_name: "Ode" });
    await waitPath("/macros");
    const categories = await bridge("MacroService.ListMacroCategories");
    const m = await bridge("MacroService.CreateMacro", {
      name: "Desk click",
      description: "",
      target_device: "desktop",
      ai_instructions: null,
      category_id: categories[0].id,
    });
    await bridge("MacroService.UpdateMacro", m.id, { blocks: desktopGraph(), name: "Desk click", description: "" });
    macroId = m.id;
    await bridge("MacroService.CreateMacro", {
      name: "Phone only",
      description: "",
      target_device: "mobile",
      ai_instructions: null,
      category_id: categories[0].id,
    });
  });

  after(async () => {
    await context?.close();
    await browser?.close();
    await world?.stop();
    await x?.stop();
  });

  test("lists both displays and identifies the second", async () => {
    await page.getByRole("link", { name: "PC Mode" }).click();
    await waitPath("/local-runner");
    await page.getByRole("heading", { name: "PC Mode" }).waitFor();
    await page.getByText("Waiting for macro execution...").waitFor();
    await page.getByRole("button", { name: "Identify" }).click();
    await notice("Please select a screen first").waitFor();
    await page.getByRole("combobox", { name: "Select Screen" }).click();
    const options = await page.getByRole("option").allTextContents();
    assert.deepEqual(options, [
      `Monitor 0 - ${WIDTH} x ${HEIGHT} (${WIDTH}x${HEIGHT})`,
      `Monitor 1 - ${WIDTH} x ${HEIGHT} (${WIDTH}x${HEIGHT})`,
    ]);
    await page.getByRole("option", { name: /^Monitor 1 / }).click();
    await page.getByRole("button", { name: "Identify" }).click();
    await notice("Screen identified").waitFor({ timeout: 20_000 });
    assert.deepEqual(calls.last("MacroExecutionService.IdentifyDesktopScreen").args, [1, 1000]);
    assert.match(world.program.output(), /Identified monitor 1/);
    await screenshot(page, "pc-mode");
  });

  test("runs a macro on the second display until it has stopped", async () => {
    await page.getByRole("button", { name: "Start" }).click();
    await notice("Please select a macro first").waitFor();
    await page.getByRole("combobox", { name: "Select Macro" }).click();
    assert.deepEqual(await page.getByRole("option").allTextContents(), ["Desk click"], "desktop macros only");
    await page.getByRole("option", { name: "Desk click" }).click();
    await run("xdotool", ["mousemove", "100", "100"], { env: x.env });

    await page.getByRole("button", { name: "Start" }).click();
    await notice("Macro started successfully").waitFor({ timeout: 20_000 });
    const start = calls.last("MacroExecutionService.StartDesktopDevice").args;
    assert.equal(start[1], macroId);
    assert.equal(start[2], 1);
    assert.equal(JSON.parse(start[0]).target_device, "desktop");
    // While it runs the choices are locked and Stop is offered.
    await page.getByRole("button", { name: "Stop" }).waitFor({ timeout: 20_000 });
    assert.equal(await page.getByRole("combobox", { name: "Select Macro" }).isDisabled(), true);
    const log = page.getByRole("list", { name: "Execution Logs" });
    await log.getByText(/\[USER \] On screen two/).waitFor({ timeout: 30_000 });
    await status().filter({ hasText: /^stopped$/ }).waitFor({ timeout: 30_000 });
    await log.getByText("Macro completed successfully").waitFor();
    await page.getByRole("button", { name: "Start" }).waitFor();

    // The macro's click reached the X server: desktop points count from the
    // virtual desktop's corner, whichever display the run was given.
    const { stdout } = await run("xdotool", ["getmouselocation"], { env: x.env });
    const [, px, py] = /x:(\d+) y:(\d+)/.exec(stdout);
    assert.deepEqual([Number(px), Number(py)], [5, 7]);

    for (const line of await log.getByRole("listitem").allTextContents()) {
      assert.match(line, /^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] \[[A-Z ]{5,}\] /);
    }
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Download Logs" }).click()]);
    await notice("Logs downloaded successfully").waitFor();
    assert.match(download.suggestedFilename(), new RegExp(`^macro-logs-${macroId}-\\d{4}-\\d\\d-\\d\\dT\\d\\d[:_-]\\d\\d[:_-]\\d\\d\\.\\d{3}Z\\.txt$`));
    const text = await readFile(await download.path(), "utf8");
    assert.match(text, /\[USER \] On screen two/);
    await screenshot(page, "pc-mode-stopped");
  });

  test("a page opened later shows the program's last run of device 0 again", async () => {
    await page.getByRole("link", { name: "Dashboard" }).click();
    await waitPath("/macros");
    await page.getByRole("link", { name: "PC Mode" }).click();
    await waitPath("/local-runner");
    await page.getByRole("list", { name: "Execution Logs" }).getByText(/On screen two/).waitFor();
    await status().filter({ hasText: /^stopped$/ }).waitFor();
    assert.deepEqual(problems, []);
  });
});
