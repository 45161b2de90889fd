// The block settings drawer on the builder page against the real program and
// the stand-in server: every configurable block type is opened, filled,
// saved and read back from the graph the stand-in stored; the program's
// nested field messages, the swipe duration left out, and an image uploaded
// through the open-file dialog and chosen in the template picker.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { configFromEnv, launchBrowser } from "./harness.mjs";
import { chooseOption, pasteText, signUpAndSignIn, watchProblems } from "./standin.mjs";
import { guidePicture, recordCalls, screenshot, standinFromEnv, startWithStandIn } from "./standin.mjs";

const config = configFromEnv();
const standin = standinFromEnv();

const EMAIL = "forms@example.com";
const PASSWORD = "Abcdef1!";
// A 1 x 1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

// The forms that hold only a label: the loop's exit and start-over (inside
// the loop) and the conditional's default rule.
const LABEL_ONLY = [
  ["loop_break", "Leave early"],
  ["loop_continue", "Next round"],
  ["default_condition", "Otherwise"],
];

// The blocks of the test macro, in chain order (each inserted before "end").
const CHAIN = [
  "find_object",
  "capture_screenshot",
  "click",
  "swipe",
  "input_text",
  "key_press",
  "read_text",
  "create_variable",
  "variable_operation",
  "open_app",
  "wait",
  "log",
  "loop",
  "conditional_start",
  "subroutine",
];

describe("block settings forms", { skip: standin ? false : "UI_STANDIN is not set" }, () => {
  let world;
  let browser;
  let context;
  let page;
  let calls;
  let scratch;
  let macroId;
  const ids = {};
  const problems = [];

  const bridge = (name, ...args) => page.evaluate(([n, a]) => window.bridge.Call(n, ...a), [name, args]);
  const drawer = () => page.locator('aside[aria-label="Block settings"]');
  const notice = (text) => page.locator(".notice", { hasText: text }).first();
  const field = (key) => drawer().locator(`[data-field="${key}"]`);

  // The graph as the stand-in stored it.
  async function storedGraph() {
    const macro = await bridge("MacroService.GetMacro", macroId);
    return typeof macro.blocks === "string" ? JSON.parse(macro.blocks) : macro.blocks;
  }
  async function stored(id) {
    const graph = await storedGraph();
    const node = graph.nodes.find((n) => n.id === id);
    assert.ok(node, `node ${id} is stored`);
    return node;
  }

  // A loop is clicked on its title, away from its children.
  async function open(id) {
    const node = page.locator(`[data-testid="node-${id}"]`).first();
    const title = node.locator(".loop-title");
    await ((await title.count()) ? title : node).click();
    await page.locator(`aside[aria-label="Block settings"][data-node-id="${id}"]`).waitFor();
  }

  async function save() {
    const before = calls.named("MacroService.UpdateMacroBlock").length;
    await drawer().getByRole("button", { name: "Save", exact: true }).click();
    await drawer().waitFor({ state: "detached" });
    await notice("Blocks updated successfully").waitFor();
    assert.equal(calls.named("MacroService.UpdateMacroBlock").length, before + 1);
  }

  const choose = (label, option) => chooseOption(page, drawer(), label, option);
  const paste = pasteText;

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "settings-ui-"));
    world = await startWithStandIn(config, standin, { dataDir: join(scratch, "standin") });
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    page = await context.newPage();
    watchProblems(page, problems, /Content Security Policy|Refused to (execute|apply|load the script|load the stylesheet)/i);
    calls = recordCalls(page);
    await page.goto(world.program.address);
    await page.getByRole("heading", { name: "Sign in", exact: true }).waitFor();
    await signUpAndSignIn(page, world, { email: EMAIL, password: PASSWORD, first_name: "Form", last_name: "Filler" });
    await page.waitForURL((u) => new URL(u).pathname === "/macros");

    const categories = await bridge("MacroService.ListMacroCategories");
    const macro = await bridge("MacroService.CreateMacro", {
      name: "Forms",
      description: "every block",
      target_device: "mobile",
      ai_instructions: null,
      category_id: categories[0].id,
    });
    macroId = macro.id;
    // The macro under edit, a subroutine with one input, then the blocks,
    // each before the end node.
    await bridge("MacroService.GetMacro", macroId);
    const sub = await bridge("MacroService.CreateSubroutine", { macro_id: macroId, name: "Helper", description: "" });
    await bridge("MacroService.AddSubRoutineInputNode", sub.id);
    const subGraph = await bridge("MacroService.GetSubRoutineBlocks", sub.id);
    ids.subInput = subGraph.nodes.find((n) => n.type === "create_input").id;
    const extra = { subroutine: { subRoutine: { id: sub.id, name: "Helper" } } };
    for (const type of CHAIN) {
      const graph = await bridge("MacroService.GetCurrentMacroBlocks");
      const edge = graph.edges.find((e) => e.target === "end");
      const known = new Set(graph.nodes.map((n) => n.id));
      await bridge("MacroService.AddMacroBlock", type, edge, extra[type] ?? {});
      const after = await bridge("MacroService.GetCurrentMacroBlocks");
      ids[type] = after.nodes.find((n) => !known.has(n.id) && n.type === type).id;
    }
    // The loop's exits and start-overs inside the loop.
    for (const type of ["loop_break_if", "loop_continue_if", "loop_break", "loop_continue"]) {
      const graph = await bridge("MacroService.GetCurrentMacroBlocks");
      const edge = graph.edges.find((e) => e.source === `${ids.loop}-start`);
      const known = new Set(graph.nodes.map((n) => n.id));
      await bridge("MacroService.AddMacroBlock", type, edge, {});
      const after = await bridge("MacroService.GetCurrentMacroBlocks");
      ids[type] = after.nodes.find((n) => !known.has(n.id) && n.type === type).id;
    }
    await bridge("MacroService.AddMacroInputNode");
    const graph = await bridge("MacroService.GetCurrentMacroBlocks");
    ids.create_input = graph.nodes.find((n) => n.type === "create_input").id;
    ids.condition = graph.nodes.find((n) => n.type === "condition").id;
    ids.default_condition = graph.nodes.find((n) => n.type === "default_condition").id;
    await page.goto(new URL(`/builder/${macroId}`, world.program.address).href);
    await page.locator(`[data-testid="node-${ids.click}"]`).first().waitFor();
  });

  after(async () => {
    await context?.close();
    await browser?.close();
    await world?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  test("the input form sanitises names, refuses duplicates and updates its properties", async () => {
    await open(ids.create_input);
    await drawer().getByLabel("Property 1 name").fill("Max Count!");
    assert.equal(await drawer().getByLabel("Property 1 name").inputValue(), "maxcount");
    assert.equal(await drawer().getByRole("button", { name: "Delete property 1" }).isDisabled(), true);
    await drawer().getByRole("button", { name: "Add Property" }).click();
    await drawer().getByLabel("Property 2 name").fill("maxcount");
    await drawer().getByRole("button", { name: "Save", exact: true }).click();
    await drawer().getByText("Property names must be unique").first().waitFor();
    await drawer().getByLabel("Property 2 name").fill("tries");
    await drawer().getByLabel("Property 2 default value").fill("4");
    await save();
    const node = await stored(ids.create_input);
    assert.deepEqual(
      node.data.blockConfig.properties.map((p) => [p.name, p.type, p.defaultValue]),
      [
        ["maxcount", "number", 1],
        ["tries", "number", 4],
      ],
    );
    assert.ok(node.data.blockConfig.properties.every((p) => typeof p.id === "string" && p.id.length === 36));
  });

  test("an image uploaded through the open-file dialog appears in the picker and is saved as the template", async () => {
    const file = join(scratch, "button.png");
    writeFileSync(file, PNG);
    await open(ids.find_object);
    await drawer().getByRole("button", { name: "+ Upload Image" }).click();
    const dialog = page.getByRole("dialog", { name: "Upload Image" });
    await dialog.waitFor();
    await dialog.getByLabel("Name").fill("ok");
    await dialog.getByText("Name must be at least 3 characters").waitFor();
    assert.equal(await dialog.getByRole("button", { name: "Upload Image" }).isDisabled(), true);
    await dialog.getByLabel("Name").fill("Play button");
    await page.evaluate((p) => fetch("/_test/dialog-answers", { method: "POST", body: JSON.stringify([{ path: p }]) }), file);
    await dialog.getByRole("button", { name: "Click to upload or drag and drop" }).click();
    await dialog.getByRole("img", { name: "Chosen image" }).waitFor();
    await dialog.getByRole("button", { name: "Upload Image" }).click();
    await notice("Image uploaded successfully").waitFor();
    await dialog.waitFor({ state: "detached" });
    const upload = calls.last("UserImageService.UploadImageToLibrary");
    assert.deepEqual(upload.args[0], { name: "Play button", image_path: file });
    const listed = await bridge("UserImageService.ListUserImages", { page: 1, page_size: 9, name: "" });
    const image = listed.rows.find((r) => r.name === "Play button");
    assert.ok(image, "the stand-in holds the upload");
    // The new image is chosen; clearing it shows the picker's list with it.
    await drawer().getByText("Play button").waitFor();
    await drawer().getByRole("button", { name: "Clear image" }).click();
    await drawer().getByRole("listitem", { name: "Play button" }).waitFor();
    // The search asks from page 1 with the name typed.
    await drawer().getByPlaceholder("Search ...").fill("nothing like it");
    await drawer().getByRole("listitem", { name: "Play button" }).waitFor({ state: "detached" });
    assert.deepEqual(calls.last("UserImageService.ListUserImages").args[0], { page: 1, page_size: 9, name: "nothing like it" });
    await drawer().getByPlaceholder("Search ...").fill("play");
    await drawer().getByRole("listitem", { name: "Play button" }).click();
    await drawer().getByLabel("Match Confidence").fill("0.9");
    await screenshot(page, "settings-find-object");
    await guidePicture(page, "find-object");
    await save();
    const node = await stored(ids.find_object);
    assert.deepEqual(node.data.blockConfig.templateImage, { id: image.id, name: "Play button", url: "" });
    assert.equal(node.data.blockConfig.confidenceThreshold, 0.9);
    assert.equal(node.data.blockConfig.isValid, true);
  });

  test("click: the program's nested message shows under X; a pasted point fills X and Y", async () => {
    await open(ids.click);
    const x = drawer().getByLabel("X Position", { exact: true });
    await x.fill("");
    await drawer().getByRole("button", { name: "Save", exact: true }).click();
    await field("x").getByText("Value is required").waitFor();
    assert.deepEqual(calls.last("MacroService.ValidateMacroBlock").args[0], "click");
    await paste(x, '{"x": 120, "y": 340}');
    assert.equal(await x.inputValue(), "120");
    assert.equal(await drawer().getByLabel("Y Position", { exact: true }).inputValue(), "340");
    await drawer().getByLabel("Delay (ms)").fill("250");
    await screenshot(page, "settings-click");
    await guidePicture(page, "settings");
    await save();
    const c = (await stored(ids.click)).data.blockConfig;
    assert.equal(c.x.value, 120);
    assert.equal(c.y.value, 340);
    assert.equal(c.delay, 250);
  });

  test("swipe: an emptied duration is left out and Start X stays", async () => {
    await open(ids.swipe);
    const startX = drawer().getByLabel("Start X Position", { exact: true });
    await paste(startX, '{"x1": 1, "y1": 2, "x2": 30, "y2": 40}');
    await drawer().getByLabel("Duration (ms)").fill("");
    await drawer().getByRole("button", { name: "Save", exact: true }).click();
    await drawer().getByText("Duration is required").waitFor();
    const sent = calls.last("MacroService.ValidateMacroBlock").args[1];
    assert.equal("duration" in sent, false);
    assert.equal(sent.startX.value, 1);
    assert.equal(await startX.inputValue(), "1");
    await drawer().getByLabel("Duration (ms)").fill("300");
    await save();
    const c = (await stored(ids.swipe)).data.blockConfig;
    assert.deepEqual([c.startX.value, c.startY.value, c.endX.value, c.endY.value, c.duration], [1, 2, 30, 40, 300]);
  });

  test("input text with a position", async () => {
    await open(ids.input_text);
    await drawer().getByLabel("Text", { exact: true }).fill("hello");
    await drawer().getByRole("switch", { name: "Enable Position" }).click();
    await drawer().getByLabel("X Position", { exact: true }).fill("5");
    await drawer().getByLabel("Y Position", { exact: true }).fill("6");
    await save();
    const c = (await stored(ids.input_text)).data.blockConfig;
    assert.equal(c.text, "hello");
    assert.equal(c.enablePosition, true);
    assert.deepEqual([c.x.value, c.y.value], [5, 6]);
  });

  test("key press: a key from its group and a modifier", async () => {
    await open(ids.key_press);
    await drawer().getByRole("combobox", { name: "Key" }).click();
    await page.getByRole("group").filter({ hasText: "Navigation" }).getByRole("option", { name: "HOME", exact: true }).waitFor();
    await page.getByRole("option", { name: "ENTER", exact: true }).click();
    await drawer().getByRole("button", { name: "Modifiers" }).click();
    await page.getByRole("menuitemcheckbox", { name: "Ctrl" }).click();
    await page.keyboard.press("Escape");
    await drawer().getByLabel("Duration", { exact: true }).fill("");
    await save();
    const c = (await stored(ids.key_press)).data.blockConfig;
    assert.equal(c.key, "KEYCODE_ENTER");
    assert.deepEqual(c.modifiers, ["ctrl"]);
    // Emptying the duration keeps the value it had.
    assert.equal(c.duration, 1000);
  });

  test("read text: a pasted rectangle fills the four corners; the number filter's range", async () => {
    await open(ids.read_text);
    await paste(drawer().getByLabel("Top Left X", { exact: true }), '{"x1": 10, "y1": 20, "x2": 110, "y2": 220}');
    await drawer().getByRole("radiogroup", { name: "Screenshot Source" }).getByRole("radio", { name: "Other Block" }).click();
    await drawer().getByRole("combobox", { name: "Screenshot block" }).click();
    assert.deepEqual(await page.getByRole("option").allInnerTexts(), ["Capture Screenshot"]);
    await page.getByRole("option", { name: "Capture Screenshot", exact: true }).click();
    await choose("Text Filter", "Integer Only");
    await drawer().getByLabel("Min Value").fill("1");
    await drawer().getByLabel("Max Value").fill("9");
    await save();
    const c = (await stored(ids.read_text)).data.blockConfig;
    assert.deepEqual([c.topLeftX.value, c.topLeftY.value, c.bottomRightX.value, c.bottomRightY.value], [10, 20, 110, 220]);
    assert.deepEqual(c.textFilter, { filterType: "integerOnly", pattern: null, minValue: 1, maxValue: 9 });
    assert.deepEqual(c.screenshot, { source: "previous-block", referenceBlockId: ids.capture_screenshot });
  });

  test("variables: create, then an operation on it; inputs are not offered for the variable", async () => {
    await open(ids.create_variable);
    await drawer().getByLabel("Value", { exact: true }).fill("42");
    await save();
    assert.equal((await stored(ids.create_variable)).data.blockConfig.value.value, 42);

    await open(ids.variable_operation);
    await drawer().getByRole("combobox", { name: "Variable", exact: true }).click();
    assert.equal(await page.getByRole("option").count(), 1, "only the variable, no input node");
    await page.getByRole("option", { name: "Create Variable", exact: true }).click();
    await choose("Operation", "Multiply");
    await drawer().getByLabel("Operation Value", { exact: true }).fill("3");
    await save();
    const c = (await stored(ids.variable_operation)).data.blockConfig;
    assert.equal(c.variable.referenceBlockId, ids.create_variable);
    assert.equal(c.variable.propertyPath, "value");
    assert.equal(c.operation, "multiply");
    assert.equal(c.value.value, 3);
  });

  test("open app, wait, log and loop", async () => {
    await open(ids.open_app);
    await drawer().getByLabel("App Name").fill("com.example.game");
    await drawer().getByLabel("Timeout", { exact: true }).fill("500");
    await save();
    const app = (await stored(ids.open_app)).data.blockConfig;
    assert.deepEqual([app.appName, app.timeout, app.isValid], ["com.example.game", 500, true]);

    await open(ids.wait);
    await drawer().getByLabel("Duration (ms)").fill("1500");
    await save();
    assert.equal((await stored(ids.wait)).data.blockConfig.duration, 1500);

    await open(ids.log);
    await drawer().getByLabel("Message").fill("counted");
    await drawer().getByRole("combobox", { name: "Variable", exact: true }).click();
    await page.getByRole("option", { name: "Create Variable", exact: true }).click();
    await save();
    const log = (await stored(ids.log)).data.blockConfig;
    assert.equal(log.message, "counted");
    assert.equal(log.variable.referenceBlockId, ids.create_variable);

    await open(ids.loop);
    await drawer().getByRole("radiogroup", { name: "Loop Type" }).getByRole("radio", { name: "Counter" }).click();
    await drawer().getByLabel("Loop Counter").fill("3");
    await save();
    const loop = (await stored(ids.loop)).data.blockConfig;
    assert.deepEqual([loop.iterationType, loop.counter], ["counter", 3]);
  });

  test("condition: a find-object output against a number", async () => {
    await open(ids.condition);
    await drawer().getByRole("combobox", { name: "Left Operand", exact: true }).click();
    await page.getByRole("option", { name: "Find Object Action", exact: true }).click();
    await choose("Left Operand output", "X Position");
    await drawer().getByText("The x position of the found object").waitFor();
    await choose("Operator", ">");
    await drawer().getByLabel("Right Operand", { exact: true }).fill("2");
    await screenshot(page, "settings-condition");
    await guidePicture(page, "condition");
    await save();
    const c = (await stored(ids.condition)).data.blockConfig;
    assert.deepEqual([c.leftOperand.referenceBlockId, c.leftOperand.propertyPath, c.operator, c.rightOperand.value], [
      ids.find_object,
      "x",
      ">",
      2,
    ]);
  });

  for (const type of ["loop_break_if", "loop_continue_if"]) {
    test(`${type} inside the loop offers earlier top-level blocks and inputs, and is checked as its own type`, async () => {
      await open(ids[type]);
      await drawer().getByRole("combobox", { name: "Left Operand", exact: true }).click();
      assert.deepEqual((await page.getByRole("option").allInnerTexts()).sort(), [
        "Create Variable",
        "Find Object Action",
        "Input 1",
        "Read Text Action",
      ]);
      await page.getByRole("option", { name: "Create Variable", exact: true }).click();
      await drawer().getByLabel("Right Operand", { exact: true }).fill("10");
      await save();
      assert.equal(calls.last("MacroService.ValidateMacroBlock").args[0], type);
      const c = (await stored(ids[type])).data.blockConfig;
      assert.deepEqual([c.leftOperand.referenceBlockId, c.leftOperand.propertyPath, c.rightOperand.value, c.isValid], [
        ids.create_variable,
        "value",
        10,
        true,
      ]);
    });
  }

  for (const [type, label] of LABEL_ONLY) {
    test(`${type}: the label is required, then saved`, async () => {
      await open(ids[type]);
      await drawer().getByLabel("Label", { exact: true }).fill("");
      await drawer().getByRole("button", { name: "Save", exact: true }).click();
      await drawer().getByText("Label is required").waitFor();
      await drawer().getByLabel("Label", { exact: true }).fill(label);
      await save();
      assert.equal((await stored(ids[type])).data.label, label);
    });
  }

  test("conditional: one rule cannot be deleted; Add rule numbers the new one", async () => {
    await open(ids.conditional_start);
    assert.equal(await drawer().getByRole("button", { name: "Delete rule 1" }).isDisabled(), true);
    await drawer().getByRole("button", { name: "Add rule" }).click();
    assert.equal(await drawer().getByLabel("Rule 2 label").inputValue(), "Rule #2");
    await save();
    const graph = await storedGraph();
    const heads = graph.edges
      .filter((e) => e.source === ids.conditional_start)
      .map((e) => graph.nodes.find((n) => n.id === e.target))
      .filter((n) => n.type === "condition");
    assert.deepEqual(heads.map((n) => n.data.label).sort(), ["Rule #1", "Rule #2"]);
  });

  test("subroutine: an argument taken from a variable", async () => {
    await open(ids.subroutine);
    assert.equal(await drawer().getByLabel("Label", { exact: true }).inputValue(), "Helper");
    const card = drawer().getByRole("region", { name: "Input 1" });
    assert.equal(await card.getByLabel("value", { exact: true }).inputValue(), "1", "starts from the input's default");
    await card.getByRole("radiogroup", { name: "value source" }).getByRole("radio", { name: "Other Block" }).click();
    await drawer().getByRole("button", { name: "Save", exact: true }).click();
    await card.getByText("Target block is required").waitFor();
    await card.getByRole("combobox", { name: "value", exact: true }).click();
    await page.getByRole("option", { name: "Create Variable", exact: true }).click();
    await card.getByRole("combobox", { name: "value output" }).getByText("Value").waitFor();
    await save();
    const c = (await stored(ids.subroutine)).data.blockConfig;
    assert.deepEqual(c.inputValues, [
      {
        id: ids.subInput,
        name: "Input 1",
        properties: [
          {
            name: "value",
            type: "number",
            resolver_context: { source_type: "variable", value: null, target_block_id: ids.create_variable, property_path: "value" },
          },
        ],
      },
    ]);
  });

  test("capture screenshot needs a label", async () => {
    await open(ids.capture_screenshot);
    await drawer().getByLabel("Label", { exact: true }).fill("");
    await drawer().getByRole("button", { name: "Save", exact: true }).click();
    await drawer().getByText("Label is required").waitFor();
    await drawer().getByLabel("Label", { exact: true }).fill("Shot");
    await save();
    assert.equal((await stored(ids.capture_screenshot)).data.label, "Shot");
    assert.deepEqual(problems, []);
  });
});
