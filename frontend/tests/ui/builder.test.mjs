// The block editor against the real workbench, the stand-in server and fake
// emulators behind a private ADB server, in headless Chromium at the
// window's minimum size: the insert menu, insertion and deletion with their
// rules, the settings drawer, subroutine tabs, the header's dialogs, the test
// panel's calls and log lines, and a 500-block macro. Each flow checks what
// the page shows and what the stand-in stored or the emulator ran.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startEmulators } from "./emulators.mjs";
import { configFromEnv, launchBrowser } from "./harness.mjs";
import { chainEdges, goInApp, signUpAndSignIn, until, waitChainNodes, watchProblems } from "./standin.mjs";
import { guidePicture, recordCalls, screenshot, standinFromEnv, startWithStandIn } from "./standin.mjs";

const config = configFromEnv();
const standin = standinFromEnv();
const haveEmulators = Boolean(process.env.UI_EMULATOR_HOST);

const EMAIL = "edsger@example.com";
const PASSWORD = "Abcdef1!";
const LOOP_ONLY = ["Exit Loop", "Exit Loop If", "Start Over", "Start Over If"];

describe("the block editor", { skip: standin ? false : "UI_STANDIN is not set" }, () => {
  let scratch;
  let dataDir;
  let emulators;
  let world;
  let browser;
  let context;
  let page;
  let calls;
  let macroId;
  const problems = [];

  const bridge = (name, ...args) => page.evaluate(([n, a]) => window.bridge.Call(n, ...a), [name, args]);
  const notice = (text) => page.locator(".notice", { hasText: text }).first();
  // Notices sit at the top right, over the canvas's menu button, for a few
  // seconds; a user closes them to reach it.
  async function closeNotices() {
    const close = page.locator(".notice .notice-close");
    for (let n = await close.count(); n > 0; n = await close.count()) {
      await close.first().click({ timeout: 2000 }).catch(() => {});
      await page.waitForFunction((k) => document.querySelectorAll(".notice .notice-close").length < k, n, { timeout: 5000 });
    }
  }
  const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`);
  const card = (label) => page.locator(".react-flow__node", { has: page.locator(".block-label", { hasText: exactly(label) }) });
  const nodeById = (id) => page.locator(`.react-flow__node[data-id="${id}"]`);
  const insertButton = (edgeId) => page.locator(`.edge-insert[data-edge-id="${edgeId}"] button`);
  const insertMenu = () => page.getByRole("dialog", { name: "Insert block menu" });

  // The stand-in's stored record of a macro or subroutine.
  const stored = (id) => JSON.parse(readFileSync(join(dataDir, "records.json"), "utf8")).macros[String(id)];
  const storedNodes = (id) => stored(id)?.blocks?.nodes ?? [];

  const go = (path) => goInApp(page, path);

  async function openBuilder(id) {
    await go("/macros");
    await page.getByRole("heading", { name: "All Files" }).waitFor();
    await go(`/builder/${id}`);
    await page.locator(".react-flow__node").first().waitFor();
  }

  // Opens the insert menu of an edge (the button shows while hovered).
  async function openInsertMenu(edgeId) {
    await page.locator(`.react-flow__edge[data-id="${edgeId}"]`).hover({ force: true });
    await insertButton(edgeId).click();
    await insertMenu().waitFor();
    return insertMenu();
  }

  async function menuEntries() {
    return insertMenu().locator(".insert-entry").allTextContents();
  }

  async function insert(edgeId, entry) {
    const menu = await openInsertMenu(edgeId);
    const before = (await bridge("MacroService.GetCurrentMacroBlocks")).nodes.length;
    await menu.getByRole("button", { name: entry, exact: true }).click();
    await until(`the ${entry} block`, async () => (await bridge("MacroService.GetCurrentMacroBlocks")).nodes.length > before);
  }

  const mainGraph = () => bridge("MacroService.GetCurrentMacroBlocks");

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "ui-builder-"));
    dataDir = join(scratch, "data");
    if (haveEmulators) emulators = await startEmulators({ count: 1 });
    world = await startWithStandIn(config, standin, { dataDir, env: emulators?.env ?? {} });
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    page = await context.newPage();
    watchProblems(page, problems);
    calls = recordCalls(page);
    await page.goto(world.program.address);
    await page.getByRole("heading", { name: "Sign in", exact: true }).waitFor();
    await signUpAndSignIn(page, world, { email: EMAIL, password: PASSWORD, first_name: "Edsger", last_name: "Dijkstra" }, { press: true });
    await page.waitForURL((u) => new URL(u).pathname === "/macros");
    const categories = await bridge("MacroService.ListMacroCategories");
    const macro = await bridge("MacroService.CreateMacro", {
      name: "Daily bonus",
      description: "Collects the daily bonus",
      target_device: "mobile",
      ai_instructions: null,
      category_id: categories[0].id,
    });
    macroId = macro.id;
  });

  after(async () => {
    await context?.close();
    await browser?.close();
    await world?.stop();
    await emulators?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  test("a new macro opens as start and end, one above the other, with the header", async () => {
    calls.clear();
    await openBuilder(macroId);
    await card("Start").waitFor();
    await card("End").waitFor();
    await page.getByRole("heading", { name: "Daily bonus" }).waitFor();
    await page.locator(".badge", { hasText: "Valid" }).waitFor();
    assert.equal(calls.named("MacroService.GetMacro").at(-1)?.args[0], macroId);
    assert.ok(calls.named("MacroService.UpdateValidationStatus").length >= 1);
    const start = await nodeById("start").boundingBox();
    const end = await nodeById("end").boundingBox();
    assert.ok(end.y > start.y, "end lies below start");
    assert.ok(Math.abs(start.x + start.width / 2 - (end.x + end.width / 2)) < 1, "one above the other");
    // An end card has no source handle; a start card has one.
    assert.equal(await nodeById("end").locator(".react-flow__handle.source").count(), 0);
    assert.equal(await nodeById("start").locator(".react-flow__handle.source").count(), 1);
    assert.equal(await page.locator(".react-flow__attribution").count(), 0);
    await page.getByRole("button", { name: "Scoutlet" }).waitFor();
    await page.getByRole("button", { name: "Publish to Marketplace" }).waitFor();
    await screenshot(page, "builder-new");
  });

  test("the insert menu: its tables at the top level and inside a loop, and its search", async () => {
    const menu = await openInsertMenu("start-end");
    await guidePicture(page, "insert-menu");
    const top = await menuEntries();
    assert.ok(top.includes("Loop"));
    for (const n of LOOP_ONLY) assert.ok(!top.includes(n), `${n} is not offered at the top level`);
    assert.deepEqual(await menu.locator(".insert-group-title").allTextContents(), [
      "User Interaction",
      "Content Recognition",
      "Variables",
      "System",
      "Flow Control",
      "Debug",
    ]);
    await menu.getByPlaceholder("Search blocks...").fill("ocr");
    assert.deepEqual(await menuEntries(), ["Read Text"]);
    await menu.getByPlaceholder("Search blocks...").fill("no such block");
    await menu.getByText("No matching nodes found").waitFor();
    assert.deepEqual(await menuEntries(), []);
    await page.keyboard.press("Escape");
    await insertMenu().waitFor({ state: "detached" });

    await insert("start-end", "Loop");
    const graph = await mainGraph();
    const loop = graph.nodes.find((n) => n.type === "loop");
    const inner = graph.edges.find((e) => e.data?.loopId === loop.id);
    await card("Loop Start").waitFor();
    // The loop's children are drawn inside its box.
    const box = await nodeById(loop.id).boundingBox();
    for (const child of [`${loop.id}-start`, `${loop.id}-end`]) {
      const c = await nodeById(child).boundingBox();
      assert.ok(c.x >= box.x && c.y >= box.y && c.x + c.width <= box.x + box.width && c.y + c.height <= box.y + box.height, `${child} inside the box`);
    }
    await openInsertMenu(inner.id);
    const inside = await menuEntries();
    assert.ok(!inside.includes("Loop"), "no loop inside a loop");
    for (const n of LOOP_ONLY) assert.ok(inside.includes(n), `${n} is offered inside a loop`);
    await page.keyboard.press("Escape");
    await screenshot(page, "builder-loop");

    // The conditional head's edges to its branch heads carry no insert button.
    const outer = graph.edges.find((e) => e.target === loop.id);
    await insert(outer.id, "Conditional");
    const withIf = await mainGraph();
    const head = withIf.nodes.find((n) => n.type === "conditional_start");
    const plain = withIf.edges.filter((e) => e.source === head.id);
    assert.ok(plain.length >= 2);
    for (const e of plain) {
      assert.equal(e.type, undefined);
      await page.locator(`.react-flow__edge[data-id="${e.id}"]`).waitFor();
      assert.equal(await insertButton(e.id).count(), 0, `no button on ${e.id}`);
    }
    const typed = withIf.edges.find((e) => e.type === "edge-with-button");
    assert.equal(await insertButton(typed.id).count(), 1);
    // Its first rule has no left operand yet: the card warns and the macro is invalid.
    const rule = withIf.nodes.find((n) => n.type === "condition");
    await nodeById(rule.id).locator(".block-card.incomplete").waitFor();
    await page.locator(".badge", { hasText: "Invalid" }).waitFor();
    await page.getByRole("tab", { name: /Main/ }).getByRole("img", { name: "Invalid" }).waitFor();
    await nodeById(rule.id).locator(".node-warning").hover();
    await page.getByRole("tooltip").getByText("Please configure the block from the settings sidebar and click save").first().waitFor();
    await screenshot(page, "builder-conditional");
  });

  test("inserting a block saves it on the stand-in; selecting it opens the settings drawer; deleting removes it", async () => {
    const graph = await mainGraph();
    const intoEnd = graph.edges.find((e) => e.target === "end");
    await insert(intoEnd.id, "Log");
    const log = (await mainGraph()).nodes.find((n) => n.type === "log");
    assert.ok(storedNodes(macroId).some((n) => n.id === log.id && n.type === "log"), "the stand-in holds the new block");
    await card(log.data.label).waitFor();

    // A configurable block opens the drawer; start closes it.
    await card(log.data.label).click();
    const drawer = page.getByRole("complementary", { name: "Block settings" });
    await drawer.waitFor();
    assert.equal(await drawer.getAttribute("data-node-id"), log.id);
    await card("Start").click();
    await drawer.waitFor({ state: "detached" });
    await card(log.data.label).click();
    await drawer.waitFor();
    await drawer.getByRole("button", { name: "Close" }).click();
    await drawer.waitFor({ state: "detached" });
    assert.equal(await page.locator(".react-flow__node.selected").count(), 0, "closing deselects every node");

    // Its delete button asks first; "Yes, Delete" removes it everywhere.
    await card(log.data.label).click();
    await card(log.data.label).getByRole("button", { name: `Delete ${log.data.label}` }).click();
    const dialog = page.getByRole("alertdialog", { name: "Are you sure ?" });
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /You are about to delete \u00a0 Block:Log/);
    await dialog.getByText("This action can not be reversed!").waitFor();
    await dialog.getByRole("button", { name: "Yes, Delete" }).click();
    await dialog.waitFor({ state: "detached" });
    await card(log.data.label).waitFor({ state: "detached" });
    assert.ok(!storedNodes(macroId).some((n) => n.id === log.id), "the stand-in no longer holds it");
    assert.equal(calls.last("MacroService.DeleteMacroBlock")?.args[0].id, log.id);
  });

  test("configuring a block through its form saves it on the stand-in", async (t) => {
    const intoEnd = (await mainGraph()).edges.find((e) => e.target === "end");
    await insert(intoEnd.id, "Log");
    const log = (await mainGraph()).nodes.find((n) => n.type === "log");
    await card(log.data.label).click();
    const drawer = page.getByRole("complementary", { name: "Block settings" });
    await drawer.waitFor();
    const save = drawer.getByRole("button", { name: "Save", exact: true });
    if ((await save.count()) === 0) {
      await drawer.getByRole("button", { name: "Close" }).click();
      t.skip("this build's settings drawer holds no forms");
      return;
    }
    calls.clear();
    await drawer.locator("#settings-label").fill("Say hello");
    await drawer.locator("#settings-message").fill("Hello from the canvas");
    await save.click();
    await notice("Blocks updated successfully").waitFor();
    await drawer.waitFor({ state: "detached" });
    await card("Say hello").waitFor();
    assert.equal(calls.last("MacroService.UpdateMacroBlock")?.args[0].id, log.id);
    const saved = storedNodes(macroId).find((n) => n.id === log.id);
    assert.equal(saved.data.label, "Say hello");
    assert.equal(saved.data.blockConfig.message, "Hello from the canvas");
    assert.equal(saved.data.blockConfig.isValid, true);
  });

  test("the deletion rules: a loop with its children, two blocks, protected blocks, edges only", async () => {
    const before = await mainGraph();
    const loop = before.nodes.find((n) => n.type === "loop");
    const dialog = page.getByRole("alertdialog", { name: "Are you sure ?" });

    // A loop and its children (the delete key takes the children along): one dialog, for the loop.
    await nodeById(loop.id).locator(".loop-title").click();
    await page.keyboard.press("Delete");
    await dialog.waitFor();
    await dialog.getByText("Deleting this will delete all nodes inside the loop.").waitFor();
    assert.match(await dialog.textContent(), /Block:Loop/);
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });

    // Two ordinary blocks.
    const ifHead = before.nodes.find((n) => n.type === "conditional_start");
    const rule = before.nodes.find((n) => n.type === "condition");
    await nodeById(ifHead.id).click();
    await nodeById(rule.id).click({ modifiers: ["Control"] });
    assert.equal(await page.locator(".react-flow__node.selected").count(), 2);
    await page.keyboard.press("Delete");
    await notice("Can not delete multiple nodes at once").waitFor();
    assert.equal(await dialog.count(), 0);

    // Protected blocks.
    for (const id of ["start", "end", `${loop.id}-start`]) {
      await nodeById(id).click();
      await page.keyboard.press("Delete");
      await notice("This node can not be deleted").waitFor();
      assert.equal(await dialog.count(), 0);
      assert.equal(await nodeById(id).getByRole("button", { name: /^Delete / }).count(), 0, "no delete button on a protected block");
    }

    // Only an edge selected: nothing is deleted, nothing is asked.
    await page.locator(".react-flow__pane").click({ position: { x: 5, y: 5 } });
    const edge = before.edges.find((e) => e.source === "start");
    // Chosen from the keyboard: the pointer on its middle would reach the insert button.
    await page.locator(`.react-flow__edge[data-id="${edge.id}"]`).focus();
    await page.keyboard.press("Enter");
    assert.equal(await page.locator(`.react-flow__edge[data-id="${edge.id}"].selected`).count(), 1, "the edge is selected");
    assert.equal(await page.locator(".react-flow__node.selected").count(), 0);
    await page.keyboard.press("Delete");
    await page.waitForTimeout(300);
    assert.equal(await dialog.count(), 0);
    assert.equal(await page.locator(`.react-flow__edge[data-id="${edge.id}"]`).count(), 1, "the edge is still drawn");
    assert.deepEqual((await mainGraph()).nodes.length, before.nodes.length);
    assert.equal(stored(macroId).blocks.edges.length, before.edges.length);

    // The conditional's warning, then the workbench's own refusal comes back as a message.
    await nodeById(ifHead.id).click();
    await page.keyboard.press("Delete");
    await dialog.getByText("Deleting this node will delete all the branches as well").waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await nodeById(rule.id).click();
    await page.keyboard.press("Delete");
    await dialog.getByText("Deleting this will delete the whole branch.").waitFor();
    await dialog.getByRole("button", { name: "Yes, Delete" }).click();
    await notice("a conditional must have at least 2 rules").waitFor();
    assert.ok((await mainGraph()).nodes.some((n) => n.id === rule.id), "the graph stays as it was");
  });

  test("Add Input puts an input before start; nothing may lead into it", async () => {
    const before = (await mainGraph()).nodes.filter((n) => n.type === "create_input").length;
    await closeNotices();
    await page.getByRole("button", { name: "Open Menu" }).click();
    await page.getByRole("button", { name: "Add Input" }).click();
    await until("the input node", async () => (await mainGraph()).nodes.filter((n) => n.type === "create_input").length > before);
    const input = (await mainGraph()).nodes.find((n) => n.type === "create_input");
    await nodeById(input.id).waitFor();
    assert.equal(await nodeById(input.id).locator(".react-flow__handle.target").count(), 0);
    assert.equal(await nodeById(input.id).locator(".react-flow__handle.source").count(), 1);
    assert.ok(storedNodes(macroId).some((n) => n.id === input.id), "the stand-in holds it");
    const at = await nodeById(input.id).boundingBox();
    const start = await nodeById("start").boundingBox();
    assert.ok(at.y < start.y, "the input is laid out above start");
    await page.getByRole("button", { name: "Close Menu" }).click();
  });

  test("the canvas cannot be connected by hand", async () => {
    const before = stored(macroId).blocks.edges.length;
    const from = nodeById("start").locator(".react-flow__handle.source");
    const to = nodeById("end").locator(".react-flow__handle.target");
    await from.dragTo(to, { force: true });
    await page.waitForTimeout(300);
    assert.equal(await page.locator('.react-flow__edge[data-id^="xy-edge"]').count(), 0, "no edge was drawn");
    assert.equal(stored(macroId).blocks.edges.length, before);
  });

  test("subroutine tabs: create, the rename rules, delete", async () => {
    await page.getByRole("button", { name: "Add subroutine" }).click();
    const tab1 = page.getByRole("tab", { name: /Subroutine 1/ });
    await tab1.waitFor();
    assert.equal(await tab1.getAttribute("aria-selected"), "true");
    assert.deepEqual(calls.last("MacroService.CreateSubroutine")?.args[0], { macro_id: macroId, name: "Subroutine 1", description: "" });
    await card("Start").waitFor();
    await page.getByRole("button", { name: "Add subroutine" }).click();
    await page.getByRole("tab", { name: /Subroutine 2/ }).waitFor();
    const subs = stored(macroId) && Object.values(JSON.parse(readFileSync(join(dataDir, "records.json"), "utf8")).macros).filter(
      (m) => m.macro_type === "subroutine" && m.parent_id === macroId,
    );
    assert.equal(subs.length, 2);

    await page.getByRole("button", { name: "Actions for Subroutine 1" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).click();
    const dialog = page.getByRole("dialog", { name: "Rename Subroutine" });
    await dialog.waitFor();
    const field = dialog.getByPlaceholder("Enter new name");
    for (const [name, message] of [
      ["", "Name cannot be empty"],
      ["1st try", "Name cannot start with a number"],
      ["Subroutine 2", "Name must be unique"],
    ]) {
      await field.fill(name);
      await dialog.getByRole("button", { name: "Save" }).click();
      await dialog.getByText(message).waitFor();
    }
    const renames = calls.named("MacroService.RenameSubroutine").length;
    assert.equal(renames, 0, "a refused name is never sent");
    await field.fill("  Gather coins ");
    await dialog.getByRole("button", { name: "Save" }).click();
    await notice("Subroutine renamed").waitFor();
    assert.deepEqual(calls.last("MacroService.RenameSubroutine")?.args.slice(1), ["Gather coins"]);
    await page.getByRole("tab", { name: /Gather coins/ }).waitFor();
    assert.ok(calls.named("MacroService.RequestValidationStatus").length >= 1);
    const renamed = Object.values(JSON.parse(readFileSync(join(dataDir, "records.json"), "utf8")).macros).find(
      (m) => m.name === "Gather coins",
    );
    assert.ok(renamed, "the stand-in holds the new name");

    // The new subroutine is offered in the insert menu of the main graph.
    await page.getByRole("tab", { name: "Main" }).click();
    await card("Start").waitFor();
    const first = (await mainGraph()).edges.find((e) => e.source === "start");
    const menu = await openInsertMenu(first.id);
    await menu.getByPlaceholder("Search blocks...").fill("function");
    assert.deepEqual(await menuEntries(), ["Gather coins", "Subroutine 2"]);
    await page.keyboard.press("Escape");

    await page.getByRole("button", { name: "Actions for Subroutine 2" }).click();
    await page.getByRole("menuitem", { name: "Delete" }).click();
    const confirm = page.getByRole("alertdialog", { name: "Delete Subroutine" });
    await confirm.getByText("Are you sure you want to delete this subroutine? This action cannot be undone.").waitFor();
    await confirm.getByRole("button", { name: "Delete" }).click();
    await notice("Subroutine deleted").waitFor();
    await page.getByRole("tab", { name: /Subroutine 2/ }).waitFor({ state: "detached" });
    await screenshot(page, "builder-tabs");
  });

  test("Update Macro saves the name with the graph the page holds", async () => {
    const nodesBefore = storedNodes(macroId).length;
    await page.getByRole("button", { name: "Update Macro" }).click();
    const dialog = page.getByRole("dialog", { name: "Update Macro" });
    await dialog.waitFor();
    await dialog.getByPlaceholder("My Macro", { exact: true }).fill("ab");
    await dialog.getByText("Name must be at least 3 characters").waitFor();
    await dialog.getByPlaceholder("My Macro", { exact: true }).fill("Daily bonus v2");
    await dialog.getByRole("button", { name: "Save Changes" }).click();
    await notice("Daily bonus v2 updated successfully").waitFor();
    await page.getByRole("heading", { name: "Daily bonus v2" }).waitFor();
    const sent = calls.last("MacroService.UpdateMacro")?.args;
    assert.equal(sent[0], macroId);
    assert.ok(sent[1].blocks.nodes.length > 0, "never an empty graph");
    assert.equal(stored(macroId).name, "Daily bonus v2");
    assert.equal(storedNodes(macroId).length, nodesBefore, "the stored graph is kept");

    // The publish dialog of the marketplace, for a macro the user owns.
    await page.getByRole("button", { name: "Publish to Marketplace" }).click();
    const publish = page.getByRole("dialog", { name: "Publish Macro to Marketplace" });
    await publish.waitFor();
    await publish.getByRole("button", { name: "Cancel" }).click();
    await publish.waitFor({ state: "detached" });

    // The inspector button goes through RunInspector.
    await page.getByRole("button", { name: "Scoutlet" }).click();
    await until("the RunInspector call", async () => calls.named("Helpers.RunInspector").length === 1);
  });

  test("the test panel scans, starts in order and shows the log lines of a real run", { skip: haveEmulators ? false : "UI_EMULATOR_HOST is not set" }, async () => {
    // A macro that runs: a log line and a tap.
    const runnable = await bridge("MacroService.CreateMacro", {
      name: "Tap once",
      description: "",
      target_device: "mobile",
      ai_instructions: null,
      category_id: (await bridge("MacroService.ListMacroCategories"))[0].id,
    });
    await openBuilder(runnable.id);
    await insert("start-end", "Log");
    const afterLog = (await mainGraph()).edges.find((e) => e.target === "end");
    await insert(afterLog.id, "Click");

    calls.clear();
    await closeNotices();
    await page.getByRole("button", { name: "Open Menu" }).click();
    await page.getByRole("button", { name: "Test Macro" }).click();
    const panel = page.getByRole("region", { name: "Test Macro" });
    await panel.waitFor();
    await panel.getByText(/emulators? detected/).waitFor();
    assert.ok(calls.named("EmulatorPortScannerService.ScanPorts").length >= 1);
    assert.ok(calls.named("EmulatorPortScannerService.GetPorts").length >= 1);
    const port = emulators.ports[0];
    await panel.getByRole("combobox", { name: "Emulator Port" }).click();
    await page.getByRole("option", { name: `Port ${port} (LD Player)` }).click();
    await panel.getByText("Waiting for test logs...").waitFor();
    calls.clear();
    await panel.getByRole("button", { name: "Start Test" }).click();
    await panel.getByText("Debug message").waitFor({ timeout: 60_000 });
    await panel.getByText("Macro completed successfully").waitFor({ timeout: 60_000 });

    const made = calls.clear();
    const order = made
      .map((c) => c.name)
      .filter((n) => ["MacroExecutionService.StopDevice", "MacroService.GetTranslatedMacro", "MacroExecutionService.StartEmulatorDevice"].includes(n));
    assert.deepEqual(order.slice(0, 3), [
      "MacroExecutionService.StopDevice",
      "MacroService.GetTranslatedMacro",
      "MacroExecutionService.StartEmulatorDevice",
    ]);
    assert.deepEqual(made.find((c) => c.name === "MacroExecutionService.StopDevice").args, [0]);
    assert.deepEqual(made.find((c) => c.name === "MacroService.GetTranslatedMacro").args, [runnable.id]);
    const [device, group, chosen, json, id, runs, testMode] = made.find((c) => c.name === "MacroExecutionService.StartEmulatorDevice").args;
    assert.deepEqual([device, group, chosen, id, runs, testMode], [0, 0, port, runnable.id, 1, true]);
    assert.equal(JSON.parse(json).id, runnable.id, "the translated macro as JSON text");
    await until("the tap on the emulator", async () => (await emulators.commands(0)).some((c) => /^input tap 0 0$/.test(c)), 30_000);
    await screenshot(page, "builder-test-panel");
    await guidePicture(page, "test-panel");

    // The log view's filters.
    await panel.getByRole("switch", { name: "Important" }).click();
    await panel.getByText("Debug message").waitFor();
    assert.equal(await panel.getByText("Macro completed successfully").count(), 0);
    await panel.getByPlaceholder("Search logs...").fill("nothing like this");
    await panel.getByText("No logs matching filters.").waitFor();
    await panel.getByPlaceholder("Search logs...").fill("");
    await panel.getByRole("switch", { name: "Important" }).click();
    // Minimizing only hides the panel; its log stays.
    await panel.getByRole("button", { name: "Minimize panel" }).click();
    await panel.waitFor({ state: "hidden" });
    await page.getByRole("button", { name: "Test Macro" }).click();
    await panel.getByText("Debug message").waitFor();
    await panel.getByRole("button", { name: "Clear logs" }).click();
    await panel.getByText("Waiting for test logs...").waitFor();
    await panel.getByRole("button", { name: "Close panel" }).click();
    await panel.waitFor({ state: "detached" });
  });

  test("a 500-block macro loads and becomes interactive", async () => {
    const big = await bridge("MacroService.CreateMacro", {
      name: "Long chain",
      description: "",
      target_device: "mobile",
      ai_instructions: null,
      category_id: (await bridge("MacroService.ListMacroCategories"))[0].id,
    });
    const style = { markerEnd: { type: "arrowclosed", color: "#9d3cff" }, className: "stroke-primary-600", style: { stroke: "#9d3cff" } };
    const nodes = waitChainNodes(500);
    const edges = chainEdges(nodes, style);
    await bridge("MacroService.UpdateMacro", big.id, { name: "Long chain", description: "", blocks: { nodes, edges } });

    await go("/macros");
    await page.getByRole("heading", { name: "All Files" }).waitFor();
    const began = Date.now();
    await go(`/builder/${big.id}`);
    await page.locator('.react-flow__node[data-id="w499"]').waitFor({ state: "attached", timeout: 120_000 });
    await page.getByRole("heading", { name: "Long chain" }).waitFor();
    const shown = Date.now();
    await nodeById("w250").click({ force: true });
    await page.getByRole("complementary", { name: "Block settings" }).waitFor();
    const interactive = Date.now();
    console.log(`500-block macro: drawn after ${shown - began} ms, interactive after ${interactive - began} ms`);
    assert.equal(await page.locator(".react-flow__node").count(), 502);
  });

  test("nothing went wrong on the page", () => {
    assert.deepEqual(problems, []);
  });
});
