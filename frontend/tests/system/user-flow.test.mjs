// The whole way a user goes, in headless Chromium against the real workbench
// over its loopback transport, the stand-in server and three fake emulators
// behind a private real ADB server: sign up, activate with the stand-in's
// code, sign in; create a mobile macro; open the inspector from the builder,
// connect it to one of the emulators, capture its screen, crop the number
// box and save it; build the macro in the canvas (find that picture, uploaded
// through the image library, and tap it, read a number and branch on it, a
// counted loop around a log line, a long wait that the stop ends); a group
// of three devices runs the macro, their status and log lines arrive, the
// group is stopped; the same graph runs in PC Mode on a private X display
// showing the emulators' picture, and is stopped; the user signs out. What
// the pages show is checked with what the stand-in stored, what the
// emulators were told and what the display's picture window received.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { startEmulators } from "../ui/emulators.mjs";
import { configFromEnv, launchBrowser } from "../ui/harness.mjs";
import { chooseOption, goInApp, pasteText, until as pollUntil, watchProblems } from "../ui/standin.mjs";
import { recordCalls, screenshot, standinFromEnv, startWithStandIn } from "../ui/standin.mjs";
import { haveProgram, showPicture, startXvfb } from "../ui/xvfb.mjs";

const config = configFromEnv();
const standin = standinFromEnv();
const skip =
  (!standin && "UI_STANDIN is not set") ||
  (!process.env.UI_EMULATOR_HOST && "UI_EMULATOR_HOST is not set") ||
  (!process.env.UI_X11_TEST_WINDOW && "UI_X11_TEST_WINDOW is not set") ||
  (!haveProgram("Xvfb") && "missing Xvfb") ||
  false;

// A 640 x 360 screen: "12345" black on a white box at x 200..440, y 140..200.
const SCREEN = fileURLToPath(new URL("../../../inspector/testdata/screen_12345.png", import.meta.url));
const IMAGE = { width: 640, height: 360 };
// The template: that box with a margin of the dark background around it.
const CROP = { x: 190, y: 130, width: 260, height: 80 };
// The X display of PC Mode, the picture at its top left corner.
const DESKTOP = { width: 1280, height: 1024 };

const EMAIL = "grace@example.com";
const PASSWORD = "Abcdef1!";
const MACRO = "Number farm";
const DESK_MACRO = "Number farm at the desk";
const SAID = "Big number seen";
// The loop's counter after its second pass.
const COUNTED = /-counter incremented by 1\. New value: 2$/;

describe("a user's whole way through the workbench", { skip }, () => {
  let scratch;
  let dataDir;
  let emulators;
  let world;
  let browser;
  let context;
  let page;
  let calls;
  let macroId;
  let imageId;
  let x;
  let picture;
  let addresses;
  let inspectorPid;
  let inspectorContext;
  let inspectorPage;
  let template;
  const ids = {};
  const problems = [];

  const bridge = (name, ...args) => page.evaluate(([n, a]) => window.bridge.Call(n, ...a), [name, args]);
  const notice = (text) => page.locator(".notice", { hasText: text }).first();
  const waitPath = (p) => page.waitForURL((u) => new URL(u).pathname === p);
  const drawer = () => page.locator('aside[aria-label="Block settings"]');
  const nodeById = (id) => page.locator(`.react-flow__node[data-id="${id}"]`);
  const insertMenu = () => page.getByRole("dialog", { name: "Insert block menu" });
  const mainGraph = () => bridge("MacroService.GetCurrentMacroBlocks");
  const records = () => JSON.parse(readFileSync(join(dataDir, "records.json"), "utf8"));
  const card = (name) => page.getByRole("listitem", { name, exact: true });

  const until = (what, probe, timeoutMs = 30_000) => pollUntil(what, probe, timeoutMs);

  // Notices sit over the top of the canvas for a few seconds: closed as a
  // user would.
  async function closeNotices() {
    const close = page.locator(".notice .notice-close");
    for (let n = await close.count(); n > 0; n = await close.count()) {
      await close.first().click({ timeout: 2000 }).catch(() => {});
      await page.waitForFunction((k) => document.querySelectorAll(".notice .notice-close").length < k, n, { timeout: 5000 }).catch(() => {});
    }
  }

  // Inserts a block on an edge through its insert menu; returns the new node's id.
  async function insert(edgeId, entry, type) {
    await closeNotices();
    const known = new Set((await mainGraph()).nodes.map((n) => n.id));
    await page.locator(`.react-flow__edge[data-id="${edgeId}"]`).hover({ force: true });
    await page.locator(`.edge-insert[data-edge-id="${edgeId}"] button`).click();
    await insertMenu().waitFor();
    await insertMenu().getByRole("button", { name: entry, exact: true }).click();
    const node = await until(`the ${entry} block`, async () => (await mainGraph()).nodes.find((n) => !known.has(n.id) && n.type === type));
    await nodeById(node.id).waitFor();
    return node.id;
  }

  // A loop opens on its title, away from its children.
  async function open(id) {
    await closeNotices();
    const node = nodeById(id);
    const title = node.locator(".loop-title");
    await ((await title.count()) ? title : node).click();
    await page.locator(`aside[aria-label="Block settings"][data-node-id="${id}"]`).waitFor();
  }

  async function save() {
    await drawer().getByRole("button", { name: "Save", exact: true }).click();
    await drawer().waitFor({ state: "detached" });
    await notice("Blocks updated successfully").waitFor();
  }

  const choose = (label, option) => chooseOption(page, drawer(), label, option);
  const paste = pasteText;

  const storedNode = (id) => records().macros[String(macroId)]?.blocks?.nodes?.find((n) => n.id === id);

  const onTemplate = (px, py) => px >= CROP.x && px < CROP.x + CROP.width && py >= CROP.y && py < CROP.y + CROP.height;
  // The tap an emulator ran, within the template's place on the screen.
  const tapsOnTemplate = (commands) =>
    commands.filter((c) => {
      const m = /^input tap (\d+) (\d+)$/.exec(c);
      return m && onTemplate(Number(m[1]), Number(m[2]));
    });

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "system-user-flow-"));
    dataDir = join(scratch, "standin");
    emulators = await startEmulators({ count: 3, screen: SCREEN });
    // A runtime folder of its own: the inspector it starts must not hand
    // over to one that another test left running.
    const runtime = join(scratch, "runtime");
    mkdirSync(runtime, { mode: 0o700 });
    // Where the loopback transports of the workbench and of the inspector it
    // starts leave their addresses (the inspector's output goes nowhere).
    addresses = join(scratch, "addresses");
    mkdirSync(addresses, { mode: 0o700 });
    // PC Mode's display, showing the emulators' picture.
    x = await startXvfb(DESKTOP);
    picture = await showPicture(x, { picture: SCREEN, ...IMAGE, log: join(scratch, "picture.log") });
    // The workbench works in a folder of its own: reading text leaves the
    // cropped picture in the working folder.
    const here = process.cwd();
    process.chdir(scratch);
    try {
      world = await startWithStandIn(config, standin, {
        dataDir,
        env: {
          ...emulators.env,
          XDG_RUNTIME_DIR: runtime,
          DISPLAY: x.display,
          // The inspector keeps to its loopback transport all the same,
          // where the test's browser can reach it.
          SCOUTLET_LOOPBACK: "1",
          BRINDLE_LOOPBACK_ADDRESS_DIR: addresses,
        },
      });
    } finally {
      process.chdir(here);
    }
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    page = await context.newPage();
    watchProblems(page, problems, /Content Security Policy|Refused to (execute|apply|load the script|load the stylesheet)/i);
    calls = recordCalls(page);
    await page.goto(world.program.address);
  });

  after(async () => {
    const dir = process.env.UI_ARTIFACTS_DIR;
    if (dir && world) {
      mkdirSync(dir, { recursive: true });
      if (page) await screenshot(page, "user-flow-last").catch(() => {});
      if (inspectorPage && !inspectorPage.isClosed()) await screenshot(inspectorPage, "user-flow-inspector-last").catch(() => {});
      writeFileSync(join(dir, "user-flow-workbench.log"), world.program.output());
      writeFileSync(join(dir, "user-flow-standin.log"), world.server.output());
      if (emulators) writeFileSync(join(dir, "user-flow-emulators.log"), emulators.output());
      if (picture) writeFileSync(join(dir, "user-flow-picture.log"), JSON.stringify(picture.presses()));
    }
    await inspectorContext?.close();
    await context?.close();
    await browser?.close();
    await world?.stop();
    await emulators?.stop();
    await picture?.stop();
    await x?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  test("sign up, activate with the stand-in's code, sign in", async () => {
    await page.getByRole("heading", { name: "Sign in", exact: true }).waitFor();
    await page.getByRole("link", { name: "Sign up here" }).click();
    await waitPath("/signup");
    await page.getByLabel("First name").fill("Grace");
    await page.getByLabel("Last name").fill("Hopper");
    await page.getByLabel("Email address").fill(EMAIL);
    await page.getByLabel("Password", { exact: true }).fill(PASSWORD);
    await page.getByLabel("Confirm password").fill(PASSWORD);
    await page.getByRole("checkbox").click();
    await page.getByRole("button", { name: "Sign up", exact: true }).click();
    await waitPath("/activate-otp");
    await page.getByLabel("One-time password character 1").fill(await world.code("activation", EMAIL));
    await page.getByRole("button", { name: "Activate" }).click();
    await notice("Account activated, please continue to login").waitFor();
    await waitPath("/");
    await page.getByLabel("Email address").fill(EMAIL);
    await page.getByLabel("Password").fill(PASSWORD);
    await page.getByLabel("Password").press("Enter");
    await waitPath("/macros");
    await page.getByRole("heading", { name: "All Files" }).waitFor();
  });

  test("a new mobile macro, opened in the builder", async () => {
    const categories = await bridge("MacroService.ListMacroCategories");
    await page.getByRole("button", { name: "Create New Project" }).click();
    const dialog = page.getByRole("dialog", { name: "Create Project" });
    await dialog.waitFor();
    await dialog.getByLabel("Name").fill(MACRO);
    await dialog.getByRole("combobox", { name: "Category" }).click();
    await page.getByRole("option", { name: categories[0].name }).click();
    await dialog.getByRole("button", { name: "Create Project" }).click();
    await notice(`${MACRO} created successfully`).waitFor();
    const created = calls.last("MacroService.CreateMacro")?.args[0];
    assert.equal(created.target_device, "mobile");
    await page.getByRole("button", { name: MACRO, exact: true }).click();
    await page.waitForURL((u) => new URL(u).pathname.startsWith("/builder/"));
    macroId = Number(new URL(page.url()).pathname.split("/").at(-1));
    assert.equal(records().macros[String(macroId)]?.name, MACRO, "the stand-in holds the macro");
    await nodeById("start").waitFor();
    await nodeById("end").waitFor();
    await page.getByRole("heading", { name: MACRO }).waitFor();
  });

  test("the inspector opens from the builder's button, its token off the command line", async () => {
    const before = calls.named("Helpers.RunInspector").length;
    await page.getByRole("button", { name: "Scoutlet" }).click();
    await until("the RunInspector call", async () => calls.named("Helpers.RunInspector").length === before + 1);
    // The started inspector (known by the private ADB server it inherited)
    // is handed its token on standard input, never on its command line.
    const marker = `ANDROID_ADB_SERVER_PORT=${emulators.adbPort}`;
    const inspector = await until("the inspector's process", () => {
      for (const pid of readdirPids()) {
        try {
          const line = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").filter(Boolean);
          if (!line[0]?.endsWith("/Scoutlet")) continue;
          if (readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(marker)) return { pid, line };
        } catch {
          // gone already
        }
      }
      return undefined;
    });
    assert.deepEqual(inspector.line.slice(1), ["--config-token", "-"]);
    inspectorPid = inspector.pid;
  });

  test("the inspector: scan, connect to an emulator, capture, crop the number box and save it", async () => {
    // Its address, from the file its loopback transport leaves for tests:
    // private to the user, and the token nowhere else but there.
    const file = join(addresses, `${inspectorPid}.address`);
    const address = await until(
      "the inspector's address file",
      () => {
        try {
          const text = readFileSync(file, "utf8");
          return text.endsWith("\n") ? text.trim() : undefined;
        } catch {
          return undefined;
        }
      },
      120_000,
    );
    assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{64}$/);
    assert.equal(statSync(file).mode & 0o777, 0o600);
    const token = address.slice(address.indexOf("token=") + 6);
    assert.ok(!readFileSync(`/proc/${inspectorPid}/cmdline`, "utf8").includes(token), "the token is off its command line");
    assert.ok(!world.program.output().includes(token), "the workbench does not print it");

    inspectorContext = await browser.newContext({ viewport: { width: 1100, height: 760 } });
    const inspector = await inspectorContext.newPage();
    inspectorPage = inspector;
    inspector.on("pageerror", (error) => problems.push(`inspector page error: ${error.message}`));
    await inspector.addInitScript(() => {
      // Every status line shown, in order, so that a short one is not missed.
      window.__statuses = [];
      new MutationObserver(() => {
        const s = document.querySelector("footer")?.getAttribute("data-status");
        if (s != null && s !== window.__statuses.at(-1)) window.__statuses.push(s);
      }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-status"] });
      // The save picker stands in for the desktop's save dialog, which a
      // headless browser cannot show: what the page writes is kept.
      window.__saved = [];
      window.showSaveFilePicker = async (options) => ({
        createWritable: async () => {
          const parts = [];
          return {
            write: async (data) => void parts.push(data),
            close: async () => {
              const bytes = new Uint8Array(await new Blob(parts).arrayBuffer());
              let text = "";
              for (const b of bytes) text += String.fromCharCode(b);
              window.__saved.push({ name: options.suggestedName, png: btoa(text) });
            },
          };
        },
      });
    });
    const statuses = () => inspector.evaluate(() => window.__statuses ?? []);
    const waitStatus = async (wanted, since = 0) =>
      until(`the inspector's status ${wanted}`, async () => {
        const all = await statuses();
        return all.slice(since).find((s) => (typeof wanted === "string" ? s === wanted : wanted.test(s)));
      }, 60_000).catch(async (error) => {
        throw new Error(`${error.message}; shown: ${JSON.stringify(await statuses())}`);
      });
    assert.equal((await inspector.goto(address))?.status(), 200);

    // The scan after its splash lists the emulators; the first is chosen.
    const found = await waitStatus(/^Found \d+ emulators$/);
    await inspector.getByTestId("device-list").click();
    const options = inspector.getByRole("option");
    const texts = await options.allTextContents();
    assert.equal(found, `Found ${texts.length} emulators`);
    const port = emulators.ports[0];
    const at = texts.findIndex((t) => /Port (\d+)$/.exec(t)?.[1] === String(port));
    assert.ok(at >= 0, `port ${port} not in ${JSON.stringify(texts)}`);
    await options.nth(at).click();
    const since = (await statuses()).length;
    await inspector.getByRole("button", { name: "Connect", exact: true }).click();
    await waitStatus(`Connected to emulator on port ${port}`, since);
    await waitStatus("Screenshot captured successfully", since);
    const shot = inspector.getByTestId("screenshot");
    assert.deepEqual(await shot.evaluate((img) => [img.naturalWidth, img.naturalHeight]), [IMAGE.width, IMAGE.height]);

    // Crop mode; the number box dragged out on the shown picture.
    await inspector.keyboard.press("c");
    await inspector.getByText("Crop Mode").waitFor();
    let last = "";
    for (let i = 0; i < 100; i++) {
      const box = JSON.stringify(await shot.boundingBox());
      if (box === last) break;
      last = box;
      await inspector.waitForTimeout(150);
    }
    const box = await shot.boundingBox();
    const px = (ix, iy) => [box.x + (ix * box.width) / IMAGE.width, box.y + (iy * box.height) / IMAGE.height];
    const cropped = (await statuses()).length;
    await inspector.mouse.move(...px(CROP.x, CROP.y));
    await inspector.mouse.down();
    await inspector.mouse.move(...px(CROP.x + CROP.width, CROP.y + CROP.height), { steps: 12 });
    await inspector.mouse.up();
    const size = (await waitStatus(/^Area cropped successfully: /, cropped)).match(/\d+/g).map(Number);
    assert.ok(Math.abs(size[0] - CROP.width) <= 2 && Math.abs(size[1] - CROP.height) <= 2, `cropped ${size}`);

    // Saved through its "Save As..." method under a name of the user's.
    await inspector.getByText("Save Cropped Image").waitFor();
    await inspector.getByTestId("method-save").click();
    await inspector.getByLabel("File name").fill("number-box");
    await inspector.getByTestId("crop-action").click();
    assert.equal(await inspector.getByTestId("crop-message").textContent(), "Image saved successfully as number-box.png!");
    await waitStatus('Image saved successfully as "number-box.png"', cropped);
    const saved = await inspector.evaluate(() => window.__saved);
    assert.deepEqual(saved.map((s) => s.name), ["number-box.png"]);
    template = join(scratch, "number-box.png");
    writeFileSync(template, Buffer.from(saved[0].png, "base64"));

    // The file holds the emulator's own pixels: the screen's box, to within
    // the pixel or two a pointer's place may round to.
    const offset = await inspector.evaluate(
      async ([screen, crop, c]) => {
        const pixels = async (b64) => {
          const img = new Image();
          img.src = `data:image/png;base64,${b64}`;
          await img.decode();
          const canvas = new OffscreenCanvas(img.naturalWidth, img.naturalHeight);
          canvas.getContext("2d").drawImage(img, 0, 0);
          return canvas.getContext("2d").getImageData(0, 0, img.naturalWidth, img.naturalHeight);
        };
        const [s, t] = [await pixels(screen), await pixels(crop)];
        for (let dy = -3; dy <= 3; dy++) {
          for (let dx = -3; dx <= 3; dx++) {
            let same = true;
            for (let y = 0; same && y < t.height; y++) {
              for (let x = 0; same && x < t.width; x++) {
                const si = ((c.y + dy + y) * s.width + (c.x + dx + x)) * 4;
                const ti = (y * t.width + x) * 4;
                for (let k = 0; k < 4; k++) same &&= s.data[si + k] === t.data[ti + k];
              }
            }
            if (same) return [dx, dy, t.width, t.height];
          }
        }
        return null;
      },
      [readFileSync(SCREEN).toString("base64"), saved[0].png, CROP],
    );
    assert.ok(offset, "the saved picture is a piece of the emulator's screen");
    await screenshot(inspector, "user-flow-inspector");
    await inspector.close();
  });

  test("the canvas: find and tap the template, read a number, branch, a counted loop, a log line", async () => {
    // Each block is inserted right after start, so the chain is built from its end.
    const first = async () => (await mainGraph()).edges.find((e) => e.source === "start").id;
    ids.wait = await insert("start-end", "Wait", "wait");
    ids.conditional = await insert(await first(), "Conditional", "conditional_start");
    ids.read = await insert(await first(), "Read Text", "read_text");
    ids.find = await insert(await first(), "Find Object", "find_object");
    ids.rule = (await mainGraph()).nodes.find((n) => n.type === "condition").id;
    const ruleEdge = (await mainGraph()).edges.find((e) => e.source === ids.rule && e.type === "edge-with-button");
    assert.ok(ruleEdge, "the rule's branch can take blocks");
    ids.loop = await insert(ruleEdge.id, "Loop", "loop");
    const inner = (await mainGraph()).edges.find((e) => e.data?.loopId === ids.loop);
    ids.log = await insert(inner.id, "Log", "log");
    await screenshot(page, "user-flow-canvas");

    // The template the inspector saved, uploaded through the image
    // library's dialog and chosen in the find block.
    assert.ok(template, "the inspector saved the template");
    await open(ids.find);
    await drawer().getByRole("button", { name: "+ Upload Image" }).click();
    const upload = page.getByRole("dialog", { name: "Upload Image" });
    await upload.waitFor();
    await upload.getByLabel("Name").fill("Number box");
    await page.evaluate((p) => fetch("/_test/dialog-answers", { method: "POST", body: JSON.stringify([{ path: p }]) }), template);
    await upload.getByRole("button", { name: "Click to upload or drag and drop" }).click();
    await upload.getByRole("img", { name: "Chosen image" }).waitFor();
    await upload.getByRole("button", { name: "Upload Image" }).click();
    await notice("Image uploaded successfully").waitFor();
    await upload.waitFor({ state: "detached" });
    const listed = await bridge("UserImageService.ListUserImages", { page: 1, page_size: 9, name: "" });
    imageId = listed.rows.find((r) => r.name === "Number box")?.id;
    assert.ok(imageId, "the stand-in holds the upload");
    await drawer().getByText("Number box").waitFor();
    await drawer().getByRole("switch", { name: "Auto Click" }).click();
    await save();

    await open(ids.read);
    await paste(drawer().getByLabel("Top Left X", { exact: true }), '{"x1": 200, "y1": 140, "x2": 440, "y2": 200}');
    await choose("Text Filter", "Integer Only");
    await drawer().getByLabel("Min Value").fill("0");
    await drawer().getByLabel("Max Value").fill("99999");
    await save();

    await open(ids.rule);
    await choose("Left Operand", "Read Text Action");
    await choose("Left Operand output", "Filtered Text");
    await choose("Operator", ">");
    await drawer().getByLabel("Right Operand", { exact: true }).fill("100");
    await save();

    await open(ids.loop);
    await drawer().getByRole("radiogroup", { name: "Loop Type" }).getByRole("radio", { name: "Counter" }).click();
    await drawer().getByLabel("Loop Counter").fill("2");
    await save();

    await open(ids.log);
    await drawer().getByLabel("Message").fill(SAID);
    await save();

    // Held in its wait until the user stops it.
    await open(ids.wait);
    await drawer().getByLabel("Duration (ms)").fill("600000");
    await save();

    await page.locator(".badge", { hasText: /^Valid$/ }).waitFor();
    await screenshot(page, "user-flow-built");

    // The graph as the stand-in stored it.
    const find = storedNode(ids.find).data.blockConfig;
    assert.deepEqual(find.templateImage, { id: imageId, name: "Number box", url: "" });
    assert.equal(find.autoClick, true);
    const read = storedNode(ids.read).data.blockConfig;
    assert.deepEqual([read.topLeftX.value, read.topLeftY.value, read.bottomRightX.value, read.bottomRightY.value], [200, 140, 440, 200]);
    assert.deepEqual(read.textFilter, { filterType: "integerOnly", pattern: null, minValue: 0, maxValue: 99999 });
    const rule = storedNode(ids.rule).data.blockConfig;
    assert.deepEqual(
      [rule.leftOperand.referenceBlockId, rule.leftOperand.propertyPath, rule.operator, rule.rightOperand.value],
      [ids.read, "filteredText", ">", 100],
    );
    const loop = storedNode(ids.loop).data.blockConfig;
    assert.deepEqual([loop.iterationType, loop.counter], ["counter", 2]);
    assert.equal(storedNode(ids.log).data.blockConfig.message, SAID);
    assert.equal(storedNode(ids.log).parentId, ids.loop, "the log line is inside the loop");
  });

  test("a group of three emulators runs it: status, log lines, the taps; then stop", async () => {
    // Back to the macro list, as its link would go.
    await goInApp(page, "/macros");
    await page.getByRole("heading", { name: "All Files" }).waitFor();
    await page.getByRole("link", { name: "Emulators" }).click();
    await waitPath("/device-groups");
    await page.getByRole("button", { name: "Create Group" }).click();
    const create = page.getByRole("dialog", { name: "Create Group" });
    await create.getByPlaceholder("Group XYZ").fill("Phones");
    await create.getByRole("button", { name: "Create Group" }).click();
    await notice("Group created successfully").waitFor();
    await card("Phones").getByRole("link", { name: "View Devices" }).click();
    await page.getByRole("heading", { name: "Phones" }).waitFor();
    for (const [i, port] of emulators.ports.entries()) {
      await page.getByRole("button", { name: "Add Device" }).first().click();
      const dialog = page.getByRole("dialog", { name: "Add New Device" });
      await dialog.waitFor();
      await dialog.getByPlaceholder("My Game Device").fill(`Phone ${i + 1}`);
      await dialog.getByRole("combobox", { name: "Port Number" }).click();
      await page.getByRole("option", { name: `${port} - LD Player`, exact: true }).click();
      await dialog.getByRole("combobox", { name: "Macro (Optional)" }).click();
      await page.getByRole("option", { name: MACRO }).click();
      await dialog.getByRole("button", { name: "Add Device" }).click();
      await notice("Device added successfully").waitFor();
      await dialog.waitFor({ state: "detached" });
      await card(`Phone ${i + 1}`).waitFor();
    }
    const groupId = calls.last("EmulatorGroupService.CreateEmulatorDevice").args[0].group_id;
    const group = await bridge("EmulatorGroupService.GetEmulatorGroup", String(groupId));
    assert.deepEqual(
      group.devices.map((d) => [d.name, d.port, d.macro_id]),
      emulators.ports.map((p, i) => [`Phone ${i + 1}`, p, macroId]),
    );

    await page.getByRole("button", { name: "Start All" }).click();
    const starting = page.getByRole("dialog", { name: "Starting All Devices" });
    await starting.getByRole("button", { name: "Close" }).waitFor({ timeout: 90_000 });
    await notice("All devices started").waitFor();
    assert.equal(await starting.locator(".bulk-error").count(), 0);
    await starting.getByRole("button", { name: "Close" }).click();
    await starting.waitFor({ state: "detached" });

    for (let i = 0; i < 3; i++) {
      const c = card(`Phone ${i + 1}`);
      await c.locator('.run-badge[data-status="running"]').waitFor({ timeout: 60_000 });
      await c.getByRole("button", { name: "Show Logs" }).click();
      await c.getByRole("tab", { name: "User" }).click();
      // The branch was taken, the loop counted to its end, the wait began.
      const list = c.getByRole("list", { name: "Log lines" });
      for (const line of [new RegExp(`^${SAID}`), /Evaluating condition: 2 < 2/, /Waiting for 600000ms/]) {
        await list.getByText(line).first().waitFor({ timeout: 60_000 }).catch(async (error) => {
          throw new Error(`${error.message}; shown: ${JSON.stringify(await list.allInnerTexts())}`);
        });
      }
      // Two passes: the loop's counter went up to 2 before the test that
      // ends it. (The run's log holds 100 entries between two collections of
      // the status monitor, a second apart; the burst from the text reading
      // to the wait is longer, so the first pass's own lines may be pushed
      // out before the page hears of them.)
      await c.getByRole("tab", { name: "All" }).click();
      await list.getByText(COUNTED).first().waitFor({ timeout: 60_000 }).catch(async (error) => {
        throw new Error(`${error.message}; shown: ${JSON.stringify(await list.allInnerTexts())}`);
      });
    }
    await screenshot(page, "user-flow-running");
    for (let i = 0; i < 3; i++) {
      const taps = tapsOnTemplate(await emulators.commands(i));
      assert.equal(taps.length, 1, `emulator ${i} tapped the template once: ${JSON.stringify(await emulators.commands(i))}`);
    }

    await page.getByRole("button", { name: "Stop All" }).click();
    const stopping = page.getByRole("dialog", { name: "Stopping All Devices" });
    await stopping.getByRole("button", { name: "Close" }).waitFor({ timeout: 90_000 });
    await notice("All devices stopped").waitFor();
    assert.equal(await stopping.locator(".bulk-error").count(), 0);
    await stopping.getByRole("button", { name: "Close" }).click();
    for (let i = 0; i < 3; i++) {
      await card(`Phone ${i + 1}`).locator('.run-badge[data-status="stopped"]').waitFor({ timeout: 60_000 });
    }
    await screenshot(page, "user-flow-stopped");
  });

  test("PC Mode: the same graph on the display showing the picture finds and clicks it; then stop", async () => {
    // A desktop project of the same graph (no page copies a graph from one
    // macro to another: the stand-in's copy of the built one is saved into it).
    await goInApp(page, "/macros");
    await page.getByRole("heading", { name: "All Files" }).waitFor();
    const categories = await bridge("MacroService.ListMacroCategories");
    await page.getByRole("button", { name: "Create New Project" }).click();
    const dialog = page.getByRole("dialog", { name: "Create Project" });
    await dialog.waitFor();
    await dialog.getByLabel("Name").fill(DESK_MACRO);
    await dialog.getByRole("combobox", { name: "Category" }).click();
    await page.getByRole("option", { name: categories[0].name }).click();
    await dialog.getByRole("radiogroup", { name: "Target Device" }).getByRole("radio", { name: /^Desktop/ }).click();
    await dialog.getByRole("button", { name: "Create Project" }).click();
    await notice(`${DESK_MACRO} created successfully`).waitFor();
    const created = calls.last("MacroService.CreateMacro")?.args[0];
    assert.equal(created.target_device, "desktop");
    const [deskId] = Object.entries(records().macros).find(([, m]) => m.name === DESK_MACRO) ?? [];
    assert.ok(deskId, "the stand-in holds the desktop project");
    const desk = { id: Number(deskId) };
    const graph = records().macros[String(macroId)].blocks;
    await bridge("MacroService.UpdateMacro", desk.id, { blocks: graph, name: DESK_MACRO, description: "" });
    assert.deepEqual(records().macros[String(desk.id)].blocks, graph);

    await page.getByRole("link", { name: "PC Mode" }).click();
    await waitPath("/local-runner");
    await page.getByRole("heading", { name: "PC Mode" }).waitFor();
    await page.getByRole("combobox", { name: "Select Macro" }).click();
    await page.getByRole("option", { name: DESK_MACRO }).waitFor();
    assert.deepEqual(await page.getByRole("option").allTextContents(), [DESK_MACRO], "desktop macros only");
    await page.getByRole("option", { name: DESK_MACRO }).click();
    await page.getByRole("combobox", { name: "Select Screen" }).click();
    await page.getByRole("option", { name: /^Monitor 0 / }).waitFor();
    assert.deepEqual(await page.getByRole("option").allTextContents(), [
      `Monitor 0 - ${DESKTOP.width} x ${DESKTOP.height} (${DESKTOP.width}x${DESKTOP.height})`,
    ]);
    await page.getByRole("option", { name: /^Monitor 0 / }).click();
    await page.getByRole("button", { name: "Start" }).click();
    await notice("Macro started successfully").waitFor({ timeout: 30_000 });
    const start = calls.last("MacroExecutionService.StartDesktopDevice").args;
    assert.deepEqual([JSON.parse(start[0]).target_device, start[1], start[2]], ["desktop", desk.id, 0]);

    const status = page.getByRole("status").filter({ hasText: "Status:" }).locator("strong");
    const log = page.getByRole("list", { name: "Execution Logs" });
    for (const line of [new RegExp(`\\[USER \\] ${SAID}`), /Evaluating condition: 2 < 2/, /Waiting for 600000ms/]) {
      await log.getByText(line).first().waitFor({ timeout: 60_000 }).catch(async (error) => {
        throw new Error(`${error.message}; shown: ${JSON.stringify(await log.allInnerTexts())}`);
      });
    }
    await log.getByText(COUNTED).first().waitFor();
    assert.equal(await status.textContent(), "running");
    assert.equal(await page.getByRole("combobox", { name: "Select Macro" }).isDisabled(), true);
    await screenshot(page, "user-flow-pc-mode-running");
    // The find's click reached the picture's window on the display, once,
    // within the number box.
    const presses = picture.presses();
    assert.equal(presses.filter((p) => p.button === 1 && onTemplate(p.x, p.y)).length, 1, JSON.stringify(presses));

    await page.getByRole("button", { name: "Stop" }).click();
    await notice("Macro stopped successfully").waitFor({ timeout: 60_000 });
    await status.filter({ hasText: /^stopped$/ }).waitFor({ timeout: 60_000 });
    await page.getByRole("button", { name: "Start" }).waitFor();
    await screenshot(page, "user-flow-pc-mode-stopped");
  });

  test("sign out", async () => {
    await goInApp(page, "/macros");
    await page.getByRole("heading", { name: "All Files" }).waitFor();
    await page.getByRole("button", { name: "Account" }).click();
    await page.getByRole("menuitem", { name: "Logout" }).click();
    await waitPath("/");
    await page.getByRole("heading", { name: "Sign in", exact: true }).waitFor();
    assert.ok(calls.named("AuthService.Logout").length >= 1);
  });

  test("nothing went wrong on the page", () => {
    assert.deepEqual(problems, []);
  });
});

function readdirPids() {
  try {
    return readdirSync("/proc").filter((n) => /^\d+$/.test(n));
  } catch {
    return [];
  }
}
