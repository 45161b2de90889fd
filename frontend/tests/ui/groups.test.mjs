// The device group pages against the real workbench, the stand-in server
// and three fake emulators behind a private real ADB server: a group of
// three devices (one without a macro) is started and stopped as a whole,
// each device's status and log lines arrive, and one device's log is
// downloaded. What the emulators received is checked too.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { after, before, describe, test } from "node:test";
import { startEmulators } from "./emulators.mjs";
import { configFromEnv, launchBrowser } from "./harness.mjs";
import { chainEdges, execConfig as exec, flowNode as node, staticProperty as value } from "./standin.mjs";
import { guidePicture, recordCalls, screenshot, signUpAndSignIn, standinFromEnv, startWithStandIn, watchProblems } from "./standin.mjs";

const config = configFromEnv();
const standin = standinFromEnv();
const skip = !standin ? "UI_STANDIN is not set" : !process.env.UI_EMULATOR_HOST ? "UI_EMULATOR_HOST is not set" : false;

const EMAIL = "gus@example.com";
const PASSWORD = "Abcdef1!";

// A saved flow graph: start, a tap, a user log line, a long wait (ended by
// a stop), a second tap, end.
function tapGraph(x, y, text) {
  const nodes = [
    node("start", "start", "Start"),
    node("tap", "click", "Tap", exec("Tap", "click", [value("x", "number", x), value("y", "number", y), value("delay", "number", 0)])),
    node("say", "log", "Say", exec("Say", "log", [value("message", "string", text)])),
    node("hold", "wait", "Hold", exec("Hold", "wait", [value("duration", "number", 600000)])),
    node("tap2", "click", "Tap again", exec("Tap again", "click", [value("x", "number", 1), value("y", "number", 1), value("delay", "number", 0)])),
    node("end", "end", "End"),
  ];
  return { nodes, edges: chainEdges(nodes) };
}

describe("device groups with three fake emulators", { skip }, () => {
  let emulators;
  let world;
  let browser;
  let context;
  let page;
  let calls;
  const macros = {};
  let groupId;
  let deviceIds = {};
  const problems = [];

  const notice = (text) => page.locator(".notice", { hasText: text }).first();
  const bridge = (name, ...args) => page.evaluate(([n, a]) => window.bridge.Call(n, ...a), [name, args]);
  const card = (name) => page.getByRole("listitem", { name, exact: true });
  const waitPath = (p) => page.waitForURL((u) => new URL(u).pathname === p);

  before(async () => {
    emulators = await startEmulators({ count: 3 });
    world = await startWithStandIn(config, standin, { env: emulators.env });
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
    page = await context.newPage();
    watchProblems(page, problems);
    calls = recordCalls(page);
    await page.goto(world.program.address);
    await page.getByRole("heading", { name: "Sign in", exact: true }).waitFor();
    await signUpAndSignIn(page, world, { email: EMAIL, password: PASSWORD, first_name: "Gus", last_name: "Grissom" });
    await waitPath("/macros");

    const categories = await bridge("MacroService.ListMacroCategories");
    for (const [key, x, y, text] of [
      ["a", 11, 12, "Hello from A"],
      ["c", 31, 32, "Hello from C"],
    ]) {
      const name = `Farm macro ${key.toUpperCase()}`;
      const m = await bridge("MacroService.CreateMacro", {
        name,
        description: "",
        target_device: "mobile",
        ai_instructions: null,
        category_id: categories[0].id,
      });
      await bridge("MacroService.UpdateMacro", m.id, { blocks: tapGraph(x, y, text), name, description: "" });
      macros[key] = { id: m.id, name };
    }
    // A desktop macro is not offered for emulators.
    await bridge("MacroService.CreateMacro", {
      name: "Desk only",
      description: "",
      target_device: "desktop",
      ai_instructions: null,
      category_id: categories[0].id,
    });
  });

  after(async () => {
    await context?.close();
    await browser?.close();
    await world?.stop();
    await emulators?.stop();
  });

  test("the group list creates a group with its rules", async () => {
    await page.getByRole("link", { name: "Emulators" }).click();
    await waitPath("/device-groups");
    await page.getByRole("heading", { name: "All Groups" }).waitFor();
    await page.getByRole("button", { name: "Create Group" }).click();
    const dialog = page.getByRole("dialog", { name: "Create Group" });
    await dialog.getByText("Create a new group to organize your emulators").waitFor();
    await dialog.getByPlaceholder("Group XYZ").fill("ab");
    await dialog.getByRole("button", { name: "Create Group" }).click();
    await dialog.getByText("Name must be at least 3 characters").waitFor();
    await dialog.getByPlaceholder("Group XYZ").fill("Farm");
    await dialog.getByPlaceholder("My Group Description").fill("three phones");
    await dialog.getByRole("button", { name: "Create Group" }).click();
    await notice("Farm created successfully").waitFor();
    await notice("Group created successfully").waitFor();
    const farm = card("Farm");
    await farm.getByText("0 Devices").waitFor();
    assert.equal(await farm.getByRole("button", { name: "Start All" }).isDisabled(), true, "no devices: nothing to start");
    assert.equal(await farm.getByRole("button", { name: "Stop All" }).isDisabled(), true);

    // The search is sent once typing has stopped.
    calls.clear();
    await page.getByRole("searchbox", { name: "Search groups" }).pressSequentially("Far", { delay: 30 });
    await farm.waitFor();
    await page.waitForTimeout(600);
    const searches = calls.named("EmulatorGroupService.ListEmulatorGroups").map((c) => c.args[0].name);
    assert.deepEqual(searches, ["Far"]);
    await page.getByRole("combobox", { name: "Sort by" }).click();
    await page.getByRole("option", { name: "Device Count (High to Low)" }).click();
    await farm.waitFor();
    assert.equal(calls.last("EmulatorGroupService.ListEmulatorGroups").args[0].sort, "-devices_count");
    assert.equal(calls.last("EmulatorGroupService.ListEmulatorGroups").args[0].page_size, 9);
    await screenshot(page, "groups");
  });

  test("three devices: scanned ports, the port rules, macros and run counts", async () => {
    await card("Farm").getByRole("link", { name: "View Devices" }).click();
    await page.getByRole("heading", { name: "Farm" }).waitFor();
    await page.getByText("No devices yet").waitFor();
    const [p1, p2, p3] = emulators.ports;

    const add = async (name, port, macro, { customFirst } = {}) => {
      await page.getByRole("button", { name: "Add Device" }).first().click();
      const dialog = page.getByRole("dialog", { name: "Add New Device" });
      await dialog.waitFor();
      await dialog.getByPlaceholder("My Game Device").fill(name);
      if (customFirst !== undefined) {
        await dialog.getByRole("combobox", { name: "Port Number" }).click();
        await page.getByRole("option", { name: "Use custom port" }).click();
        await dialog.getByPlaceholder("Enter port number (1024-65535)").fill(String(customFirst));
        await dialog.getByRole("button", { name: "Add Device" }).click();
        await dialog.getByText("Port is already in use").waitFor();
        await dialog.getByPlaceholder("Enter port number (1024-65535)").fill("80");
        await dialog.getByRole("button", { name: "Add Device" }).click();
        await dialog.getByText("Port must be >= 1024").waitFor();
      }
      await dialog.getByRole("combobox", { name: "Port Number" }).click();
      // Ports of the group's devices are offered but cannot be chosen.
      for (const used of emulators.ports.slice(0, emulators.ports.indexOf(port))) {
        assert.equal(await page.getByRole("option", { name: `${used} - LD Player (in use)` }).getAttribute("aria-disabled"), "true");
      }
      if (port === p2) await guidePicture(page, "add-device");
      await page.getByRole("option", { name: `${port} - LD Player`, exact: true }).click();
      if (macro) {
        await dialog.getByRole("combobox", { name: "Macro (Optional)" }).click();
        assert.equal(await page.getByRole("option", { name: "Desk only" }).count(), 0);
        await page.getByRole("option", { name: macro }).click();
      }
      await dialog.getByRole("button", { name: "Add Device" }).click();
      await notice("Device added successfully").waitFor();
      await dialog.waitFor({ state: "detached" });
      await card(name).waitFor();
    };
    await add("Farm Bot 1", p1, macros.a.name);
    await add("Farm Bot 2", p2, null, { customFirst: p1 });
    await add("Farm Bot 3", p3, macros.c.name);
    assert.deepEqual(calls.last("EmulatorGroupService.CreateEmulatorDevice").args[0], {
      name: "Farm Bot 3",
      port: p3,
      macro_id: macros.c.id,
      group_id: calls.last("EmulatorGroupService.CreateEmulatorDevice").args[0].group_id,
    });
    assert.equal(typeof calls.last("EmulatorGroupService.CreateEmulatorDevice").args[0].group_id, "number");

    // Editing keeps the device's own port allowed.
    await card("Farm Bot 1").getByRole("button", { name: "Edit Device" }).click();
    const edit = page.getByRole("dialog", { name: "Edit Device Settings" });
    await edit.getByRole("button", { name: "Save Changes" }).click();
    await notice("Device updated successfully").waitFor();
    assert.equal(calls.last("EmulatorGroupService.UpdateEmulatorDevice").args[1].port, p1);

    // Run counts: 0 becomes 1, 3 shows on the start button once saved.
    const bot1 = card("Farm Bot 1");
    const runs = bot1.getByRole("spinbutton", { name: "Run Count of Farm Bot 1" });
    await runs.fill("0");
    assert.equal(await runs.inputValue(), "1");
    await runs.fill("3");
    const start = bot1.getByRole("button", { name: "Start (x3)" });
    await start.waitFor();
    assert.equal(await start.isDisabled(), true);
    assert.equal(await start.getAttribute("title"), "Save changes before starting");
    await bot1.getByRole("button", { name: "Save Changes" }).click();
    await notice("Device settings saved").waitFor();
    assert.equal(await start.isDisabled(), false);
    const saved = calls.last("EmulatorGroupService.UpdateEmulatorDevice").args[1];
    assert.deepEqual(saved, { run_count: 3, macro_id: macros.a.id });
    assert.equal(await card("Farm Bot 2").getByRole("button", { name: "Start" }).isDisabled(), true, "no macro");

    // The stand-in holds the three devices.
    groupId = calls.last("EmulatorGroupService.CreateEmulatorDevice").args[0].group_id;
    const group = await bridge("EmulatorGroupService.GetEmulatorGroup", String(groupId));
    deviceIds = Object.fromEntries(group.devices.map((d) => [d.name, d.id]));
    assert.deepEqual(
      group.devices.map((d) => [d.name, d.port, d.macro_id, d.run_count]),
      [
        ["Farm Bot 1", p1, macros.a.id, 3],
        ["Farm Bot 2", p2, null, 1],
        ["Farm Bot 3", p3, macros.c.id, 1],
      ],
    );
    await screenshot(page, "group-devices");
  });

  test("Start All, the devices' status and logs, Stop All and one log's download", async () => {
    await page.getByRole("button", { name: "Start All" }).click();
    const dialog = page.getByRole("dialog", { name: "Starting All Devices" });
    await dialog.waitFor();
    const lines = dialog.getByRole("list", { name: "Operation Logs" });
    await lines.getByText("Initiating start operation for all devices...").waitFor();
    await dialog.getByRole("button", { name: "Close" }).waitFor({ timeout: 60_000 });
    await notice("All devices started").waitFor();
    await notice("Bulk operation error: device Farm Bot 2 has no macro assigned (nil)").waitFor();
    await notice("Failed to start all devices: encountered 1 errors during bulk start").waitFor();
    assert.deepEqual(await lines.getByRole("listitem").allTextContents(), [
      "Initiating start operation for all devices...",
      "Starting device Farm Bot 1 (1/3)",
      "Starting device Farm Bot 2 (2/3)",
      "Failed to start devices: device Farm Bot 2 has no macro assigned (nil)",
      "Starting device Farm Bot 3 (3/3)",
      "All devices processed",
    ]);
    await dialog.getByText("(1 errors)").waitFor();
    await dialog.getByText("100% Complete").waitFor();
    await dialog.getByText("Operation completed").waitFor();
    assert.equal(await dialog.locator(".bulk-error").count(), 1);
    await screenshot(page, "group-start-all");
    await dialog.getByRole("button", { name: "Close" }).click();
    await dialog.waitFor({ state: "detached" });

    // Status and log lines per device, from the program's status events.
    for (const [name, said] of [
      ["Farm Bot 1", "Hello from A"],
      ["Farm Bot 3", "Hello from C"],
    ]) {
      const c = card(name);
      await c.locator('.run-badge[data-status="running"]').waitFor({ timeout: 30_000 });
      await c.getByRole("button", { name: "Show Logs" }).click();
      await c.getByRole("tab", { name: "User" }).click();
      await c.getByRole("list", { name: "Log lines" }).getByText(said).waitFor({ timeout: 30_000 });
      assert.equal(await c.getByRole("button", { name: "Edit Device" }).isDisabled(), true, "active devices are not edited");
      assert.equal(await c.getByRole("button", { name: "Delete" }).isDisabled(), true);
    }
    await card("Farm Bot 2").getByText("Stopped").waitFor();
    assert.deepEqual(await emulators.commands(0), ["input tap 11 12"]);
    assert.deepEqual(await emulators.commands(1), []);
    assert.deepEqual(await emulators.commands(2), ["input tap 31 32"]);
    await screenshot(page, "group-running");
    await guidePicture(page, "group");

    await page.getByRole("button", { name: "Stop All" }).click();
    const stopping = page.getByRole("dialog", { name: "Stopping All Devices" });
    await stopping.getByRole("button", { name: "Close" }).waitFor({ timeout: 90_000 });
    await notice("All devices stopped").waitFor();
    const stopLines = await stopping.getByRole("list", { name: "Operation Logs" }).getByRole("listitem").allTextContents();
    assert.equal(stopLines[0], "Initiating stop operation for all devices...");
    assert.deepEqual(
      stopLines.filter((l) => l.startsWith("Stopping device")),
      ["Stopping device Farm Bot 1 (1/3)", "Stopping device Farm Bot 2 (2/3)", "Stopping device Farm Bot 3 (3/3)"],
    );
    // The device that never ran has no run to stop.
    assert.equal(stopLines.filter((l) => l.startsWith("Failed to stop devices: ")).length, 1);
    assert.equal(stopLines.at(-1), "All devices processed");
    await stopping.getByRole("button", { name: "Close" }).click();
    for (const name of ["Farm Bot 1", "Farm Bot 3"]) {
      await card(name).locator('.run-badge[data-status="stopped"]').waitFor({ timeout: 30_000 });
    }
    // Stopped in the long wait: the second tap never came.
    assert.deepEqual(await emulators.commands(0), ["input tap 11 12"]);
    assert.deepEqual(await emulators.commands(2), ["input tap 31 32"]);

    const bot1 = card("Farm Bot 1");
    await bot1.getByRole("tab", { name: "All" }).click();
    await bot1.getByRole("list", { name: "Log lines" }).getByText("Device stopped by user request").waitFor();
    const [download] = await Promise.all([page.waitForEvent("download"), bot1.getByRole("button", { name: "Save" }).click()]);
    await notice("Logs downloaded successfully").waitFor();
    assert.match(download.suggestedFilename(), /^Farm-Bot-1-logs-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.txt$/);
    const text = await readFile(await download.path(), "utf8");
    const fileLines = text.split("\n");
    const shownCount = Number((await bot1.getByText(/\d+ entries/).textContent()).match(/\d+/)[0]);
    assert.equal(fileLines.length, shownCount);
    for (const line of fileLines) {
      assert.match(line, /^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] \[[A-Z ]{5,}\] /, line);
    }
    assert.ok(fileLines.some((l) => /\] \[USER \] Hello from A/.test(l)), text);
    assert.ok(fileLines.some((l) => /\] \[INFO \] /.test(l)), text);
    assert.ok(!text.includes("Hello from C"), "only this device's lines");

    // Clearing empties the program's log of the device too.
    await bot1.getByRole("button", { name: "Clear" }).click();
    await notice("Logs cleared").waitFor();
    await bot1.getByText("0 entries").waitFor();
    const status = await bridge("MacroExecutionService.GetCurrentGroupStatus", groupId);
    assert.deepEqual(status[String(groupId)][String(deviceIds["Farm Bot 1"])].logs ?? [], []);
    assert.deepEqual(problems, []);
  });

  test("one device started and stopped from its card", async () => {
    const bot3 = card("Farm Bot 3");
    await emulators.clearCommands(2);
    await bot3.getByRole("button", { name: "Start", exact: true }).click();
    await bot3.locator('.run-badge[data-status="running"]').waitFor({ timeout: 30_000 });
    const [id, group, port, json, macro, count, test] = calls.last("MacroExecutionService.StartEmulatorDevice").args;
    assert.deepEqual([id, group, port, macro, count, test], [deviceIds["Farm Bot 3"], groupId, emulators.ports[2], macros.c.id, 1, false]);
    assert.equal(JSON.parse(json).id, macros.c.id);
    // A new run starts with an empty log.
    await bot3.getByRole("list", { name: "Log lines" }).getByText("Hello from C").waitFor({ timeout: 30_000 });
    await bot3.getByRole("button", { name: "Stop" }).click();
    await bot3.locator('.run-badge[data-status="stopped"]').waitFor({ timeout: 60_000 });
    assert.deepEqual(calls.last("MacroExecutionService.StopDevice").args, [deviceIds["Farm Bot 3"]]);
    assert.deepEqual(await emulators.commands(2), ["input tap 31 32"]);
  });

  test("the group list shows the group's devices and nothing running", async () => {
    await page.getByRole("button", { name: "Back" }).click();
    await waitPath("/device-groups");
    const farm = card("Farm");
    await farm.getByText("3 Devices").waitFor();
    assert.equal(await farm.getByRole("button", { name: "Stop All" }).isDisabled(), true);
    assert.equal(await farm.getByRole("button", { name: "Start All" }).isDisabled(), false);
  });

  test("the group card starts and stops all devices with its progress line and running count", async () => {
    const farm = card("Farm");
    await farm.getByRole("button", { name: "Start All" }).click();
    const line = farm.getByRole("status");
    await farm.locator(".group-progress-failed", { hasText: "device Farm Bot 2 has no macro assigned (nil)" }).waitFor();
    await notice("Failed to start devices").waitFor({ timeout: 30_000 });
    // Once every device was handled the card resets and counts the runs.
    await line.waitFor({ state: "detached", timeout: 30_000 });
    await farm.getByText("2/3 Devices").waitFor({ timeout: 30_000 });
    await screenshot(page, "groups-running");
    assert.equal(await farm.getByRole("button", { name: "Stop All" }).isDisabled(), false);

    await farm.getByRole("button", { name: "Stop All" }).click();
    await notice("Failed to stop devices").waitFor({ timeout: 90_000 });
    await farm.getByText("3 Devices", { exact: true }).waitFor({ timeout: 30_000 });
    assert.equal(await farm.getByRole("button", { name: "Stop All" }).isDisabled(), true);
    assert.equal(calls.last("MacroExecutionService.StopAllDevicesInGroup").args[0], groupId);
    assert.deepEqual(problems, []);
  });
});
