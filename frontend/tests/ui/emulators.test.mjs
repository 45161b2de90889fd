// The fake emulators the macro-running tests use, as the workbench sees
// them: its emulator scan reports exactly their ports as "LD Player".
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startEmulators } from "./emulators.mjs";
import { configFromEnv, launchBrowser } from "./harness.mjs";
import { standinFromEnv, startWithStandIn } from "./standin.mjs";

const config = configFromEnv();
const standin = standinFromEnv();
const skip = !standin ? "UI_STANDIN is not set" : !process.env.UI_EMULATOR_HOST ? "UI_EMULATOR_HOST is not set" : false;

describe("fake emulators behind a private ADB server", { skip }, () => {
  let emulators;
  let world;
  let browser;
  let page;
  const bridge = (name, ...args) => page.evaluate(([n, a]) => window.bridge.Call(n, ...a), [name, args]);

  before(async () => {
    emulators = await startEmulators({ count: 2 });
    world = await startWithStandIn(config, standin, { env: emulators.env });
    browser = await launchBrowser();
    page = await (await browser.newContext()).newPage();
    await page.goto(world.program.address);
    await page.waitForFunction(() => window.bridge !== undefined);
  });

  after(async () => {
    await browser?.close();
    await world?.stop();
    await emulators?.stop();
  });

  // Other tests on the machine may run emulator-named processes of their own,
  // so the scan is checked for ours, not for being ours alone.
  test("the scan reports the two emulators as LD Player", async () => {
    await bridge("EmulatorPortScannerService.ScanPorts");
    const ports = await bridge("EmulatorPortScannerService.GetPorts");
    for (const port of emulators.ports) assert.equal(ports[String(port)], "LD Player", JSON.stringify(ports));
  });

  test("a request about an emulator that does not exist is refused", async () => {
    await assert.rejects(emulators.commands(7), /below 2/);
    assert.deepEqual(await emulators.commands(1), []);
  });
});
