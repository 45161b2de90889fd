// The inspector's UI in headless Chromium against the real Scoutlet over its
// loopback transport, with real peers (scoutlet-ui-peers): the real ADB
// server and program talking to a fake emulator that serves a PNG, two
// processes named like the Bluestacks player for the scan, real Tesseract and
// the stand-in of the maker's server for uploads.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { request } from "node:https";
import { after, before, describe, test } from "node:test";
import { configFromEnv, launchBrowser, openPage, startProgram } from "../../../../frontend/tests/ui/harness.mjs";
import { guidePicture } from "../../../../frontend/tests/ui/standin.mjs";

const config = configFromEnv();
const IMAGE = { width: 640, height: 360 }; // testdata/screen_12345.png

// The numbers of a status line, each within a pixel of what was aimed at
// (the browser reports whole-pixel pointer positions).
function near(text, wanted) {
  const got = (text.match(/\d+/g) ?? []).map(Number);
  assert.equal(got.length, wanted.length, text);
  got.forEach((n, i) => assert.ok(Math.abs(n - wanted[i]) <= 2, `${text}: wanted about ${wanted.join(", ")}`));
}

function peersOf(output) {
  const line = output.split("\n").find((l) => l.startsWith("peers: "));
  assert.ok(line, `no peers line in:\n${output}`);
  return JSON.parse(line.slice("peers: ".length));
}

// The stand-in's answer to GET path, trusting only its CA.
function standinGet(peers, path) {
  return new Promise((resolve, reject) => {
    const url = new URL(path, peers.standin);
    const req = request(
      url,
      { ca: readFileSync(peers.caFile), headers: { Authorization: `Bearer ${peers.accessToken}` } },
      (res) => {
        let body = "";
        res.on("data", (c) => (body += c));
        res.on("end", () => resolve({ status: res.statusCode, body }));
      },
    );
    req.on("error", reject);
    req.end();
  });
}

describe("inspector UI", () => {
  let program;
  let browser;
  let page;
  let problems;
  let peers;

  // Every status line the page has shown, in order (a page-side recorder,
  // so that a short-lived status is never missed).
  const statuses = () => page.evaluate(() => window.__statuses ?? []);
  const mark = async () => (await statuses()).length;
  const waitStatus = async (wanted, since = 0, timeout = 60_000) => {
    const matches = typeof wanted === "string" ? (s) => s === wanted : (s) => wanted.test(s);
    const start = Date.now();
    for (;;) {
      const all = await statuses();
      const hit = all.slice(since).find(matches);
      if (hit !== undefined) return hit;
      if (Date.now() - start > timeout) assert.fail(`no status ${wanted} since ${since}; shown: ${JSON.stringify(all)}`);
      await page.waitForTimeout(50);
    }
  };
  // The picture is fitted again when the side panel opens or closes; wait
  // until it stands still.
  const settle = async () => {
    let last = "";
    for (let i = 0; i < 100; i++) {
      const box = JSON.stringify(await page.getByTestId("screenshot").boundingBox());
      if (box === last) return;
      last = box;
      await page.waitForTimeout(150);
    }
  };
  // Image pixel → page position over the shown picture.
  const at = async (x, y) => {
    const box = await page.getByTestId("screenshot").boundingBox();
    return { x: box.x + (x * box.width) / IMAGE.width, y: box.y + (y * box.height) / IMAGE.height, box };
  };
  const drag = async (from, to) => {
    await settle();
    const a = await at(from.x, from.y);
    const b = await at(to.x, to.y);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.mouse.move(b.x, b.y, { steps: 12 });
    await page.mouse.up();
  };

  before(async () => {
    program = await startProgram({ ...config, startTimeoutMs: 120_000 });
    peers = peersOf(program.output());
    browser = await launchBrowser();
    ({ page, problems } = await openPage(browser));
    await page.setViewportSize({ width: 620, height: 560 });
    // The clipboard as the page sees it: what was written, in order.
    await page.addInitScript(() => {
      window.__statuses = [];
      new MutationObserver(() => {
        const s = document.querySelector("footer")?.getAttribute("data-status");
        if (s != null && s !== window.__statuses.at(-1)) window.__statuses.push(s);
      }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ["data-status"] });
      window.__copied = [];
      Object.defineProperty(navigator, "clipboard", {
        value: { writeText: async (text) => void window.__copied.push(text) },
      });
    });
    const response = await page.goto(program.address);
    assert.equal(response?.status(), 200);
  });

  after(async () => {
    await browser?.close();
    await program?.stop();
  });

  test("the page is the inspector's own, and an unknown bridge number is answered with an error", async () => {
    assert.equal(await page.title(), "Tallowmere - Pictoria");
    await page.getByText("Part of Tallowmere • v2.0.0").waitFor();
    const answer = await page.evaluate(() =>
      window.bridge.CallByNumber(16).then(
        () => "answered",
        (e) => String(e?.message ?? e),
      ),
    );
    assert.match(answer, /method '16' not registered/);
  });

  test("after the splash a scan lists the emulators found, lower port first", async () => {
    await page.getByText("Tallowmere", { exact: true }).waitFor({ timeout: 30_000 });
    await waitStatus("Scanning for emulators...");
    const found = await waitStatus(/^Found \d+ emulators$/);
    await page.getByTestId("device-list").click();
    const options = page.getByRole("option");
    const texts = await options.allTextContents();
    assert.equal(found, `Found ${texts.length} emulators`);
    const ports = texts.map((t) => Number(/Port (\d+)$/.exec(t)?.[1]));
    for (const p of peers.scanPorts) assert.ok(ports.includes(p), `${p} not in ${texts.join(", ")}`);
    assert.deepEqual(ports, [...ports].sort((a, b) => a - b));
    assert.ok(ports.indexOf(peers.scanPorts[0]) < ports.indexOf(peers.scanPorts[1]));
    assert.match(texts[ports.indexOf(peers.scanPorts[0])], /^Bluestacks/i);
    // Choosing an entry names it in the list.
    await options.nth(ports.indexOf(peers.scanPorts[0])).click();
    assert.match(await page.getByTestId("device-list").textContent(), new RegExp(`\\(Port ${peers.scanPorts[0]}\\)$`));
  });

  test("the port field keeps digits and refuses a port above 65535", async () => {
    const field = page.getByLabel("Port", { exact: true });
    const connect = page.getByRole("button", { name: "Connect", exact: true });
    assert.equal(await connect.isEnabled(), true); // the chosen entry
    await field.pressSequentially("55a55");
    assert.equal(await field.inputValue(), "5555");
    await field.fill("");
    await field.pressSequentially("70000");
    assert.equal(await field.inputValue(), "70000");
    assert.equal(await connect.isDisabled(), true);
  });

  test("connect and capture show the device's picture", async () => {
    const field = page.getByLabel("Port", { exact: true });
    await field.fill(String(peers.emulatorPort));
    const before = await mark();
    await page.getByRole("button", { name: "Connect", exact: true }).click();
    await waitStatus(`Connecting to port ${peers.emulatorPort}...`, before);
    await waitStatus(`Connected to emulator on port ${peers.emulatorPort}`, before);
    await page.getByRole("button", { name: "Disconnect", exact: true }).waitFor();
    await waitStatus("Screenshot captured successfully", before);
    await page.getByTestId("screenshot").waitFor();
    const size = await page.getByTestId("screenshot").evaluate((img) => [img.naturalWidth, img.naturalHeight]);
    assert.deepEqual(size, [IMAGE.width, IMAGE.height]);
    // F5 captures again, never reloading the page.
    await page.evaluate(() => (window.__stayed = true));
    const again = await mark();
    await page.keyboard.press("F5");
    await waitStatus("Capturing screenshot...", again);
    await waitStatus("Screenshot captured successfully", again);
    assert.equal(await page.evaluate(() => window.__stayed), true);
  });

  test("a click maps through the scaling into the copied JSON", async () => {
    await page.keyboard.press("p");
    await page.getByText("Point Mode").waitFor();
    await settle();
    const { box } = await at(0, 0);
    assert.ok(box.width < IMAGE.width, `shown at ${box.width}px: not scaled`);
    const dx = 123.4;
    const dy = 77.7;
    // Where the browser says the press was, against where the picture is shown.
    await page.evaluate(() => {
      window.addEventListener(
        "mousedown",
        (e) => {
          const r = document.querySelector('[data-testid="screenshot"]').getBoundingClientRect();
          window.__press = { x: e.clientX - r.left, y: e.clientY - r.top, width: r.width, height: r.height };
        },
        { capture: true, once: true },
      );
    });
    const since = await mark();
    await page.mouse.click(box.x + dx, box.y + dy);
    const press = await page.evaluate(() => window.__press);
    assert.ok(press.width < IMAGE.width);
    const x = Math.round((press.x / press.width) * IMAGE.width);
    const y = Math.round((press.y / press.height) * IMAGE.height);
    assert.ok(Math.abs(x - (dx * IMAGE.width) / box.width) < 2 && Math.abs(y - (dy * IMAGE.height) / box.height) < 2);
    await waitStatus(`Point #1 selected at (${x}, ${y})`, since);
    await page.getByRole("button", { name: "Copy point 1" }).click();
    await page.getByText("Copied to clipboard!").waitFor();
    const copied = await page.evaluate(() => window.__copied.at(-1));
    assert.deepEqual(JSON.parse(copied), { type: "point", x, y, index: 1, color: "#FF0000" });
    assert.match(copied, /^\{\n {2}"type": "point",/);
  });

  test("an OCR rectangle over rendered text shows that text", async () => {
    await page.keyboard.press("r");
    await page.getByText("OCR Mode").waitFor();
    const since = await mark();
    await drag({ x: 185, y: 125 }, { x: 455, y: 215 });
    const selected = await waitStatus(/^OCR area selected: /, since);
    near(selected, [185, 125, 455, 215, 270, 90]);
    const text = page.getByTestId("ocr-text");
    await text.waitFor({ timeout: 60_000 });
    assert.match(await text.inputValue(), /12345/);
    assert.match(await page.getByTestId("ocr-result").locator(".result-head").textContent(), /English/);
    // The lists: the language read with, and a filter chosen shows what it keeps.
    assert.match(await page.getByRole("combobox", { name: "Language" }).textContent(), /English/);
    await page.getByRole("combobox", { name: "OCR Filter" }).click();
    await page.getByRole("option", { name: "Integers Only" }).click();
    await page.getByText("Only numbers and minus sign (whole numbers)").waitFor();
  });

  test("a crop uploaded appears in the stand-in's library; typing P in its name field keeps the tool", async () => {
    await page.keyboard.press("c");
    await page.getByText("Crop Mode").waitFor();
    const since = await mark();
    await drag({ x: 100, y: 130 }, { x: 300, y: 210 });
    near(await waitStatus(/^Area cropped successfully: /, since), [200, 80]);
    await page.getByText("Save Cropped Image").waitFor();
    const hasPicker = await page.evaluate(() => typeof window.showSaveFilePicker === "function");
    if (hasPicker) assert.equal(await page.getByText("Not Available").count(), 0);

    await page.getByTestId("method-upload").click();
    const name = page.getByLabel("File name");
    assert.equal(await name.inputValue(), "screenshot_cropped");
    await guidePicture(page, "inspector-crop");
    await name.click();
    await page.keyboard.press("End");
    await page.keyboard.type("P");
    assert.equal(await name.inputValue(), "screenshot_croppedP");
    assert.equal(await page.getByText("Crop Mode").count(), 1);
    assert.equal(await page.getByText("Point Mode").count(), 0);

    await name.fill("a");
    const png = await page.locator(".preview img").evaluate((img) => img.src);
    const uploaded = await mark();
    await page.getByTestId("crop-action").click();
    const message = page.getByTestId("crop-message");
    await message.waitFor();
    // The stand-in answers with the library's record (no file name or size).
    assert.equal(await message.textContent(), "Image uploaded successfully as a.png!");
    await waitStatus('Image saved successfully as "a.png"', uploaded);
    // The dialog closes by itself and the crop's rectangles go with it.
    await page.getByText("Save Complete").waitFor({ state: "detached" });
    await waitStatus("Crop operation completed", uploaded);
    assert.equal(await page.getByText(/areas$/).count(), 0);

    const library = await standinGet(peers, "/api/users/images?name=&page=1&page_size=10");
    assert.equal(library.status, 200, library.body);
    const records = JSON.parse(library.body);
    const found = JSON.stringify(records).match(/"url":"([^"]+\/a\.png)"/);
    assert.ok(found, library.body);
    const file = await standinGet(peers, new URL(found[1]).pathname);
    assert.equal(file.status, 200);
    const sent = Buffer.from(png.slice(png.indexOf(",") + 1), "base64");
    assert.equal(Math.round(sent.length / 1024), 2, `the crop is ${sent.length} bytes`);
  });

  test("an upload answer with a file name and size shows them", async () => {
    // The answer as the upload service may give it from another server: the
    // page's bridge message is answered in the program's place.
    const uploads = [];
    await page.route("**/_bridge/call", async (route) => {
      const body = route.request().postData() ?? "";
      const call = body.startsWith("c") ? JSON.parse(body.slice(1)) : null;
      if (call?.id !== 13) return route.continue();
      uploads.push([call.args[0].length, call.args[1], call.args[2]]);
      return route.fulfill({
        status: 200,
        contentType: "application/json",
        body: JSON.stringify({ result: { filename: "a.png", size: 2048 }, callbackid: call.callbackID }),
      });
    });
    await page.keyboard.press("c");
    await page.getByText("Crop Mode").waitFor();
    await drag({ x: 100, y: 130 }, { x: 300, y: 210 });
    await page.getByTestId("method-upload").click();
    await page.getByLabel("File name").fill(" my shot ");
    await page.getByTestId("crop-action").click();
    const message = page.getByTestId("crop-message");
    await message.waitFor();
    assert.equal(await message.textContent(), "Image uploaded successfully as a.png (2 KB)!");
    await page.getByText("File size: 2 KB").waitFor();
    await page.unroute("**/_bridge/call");
    assert.equal(uploads.length, 1);
    const [[bytes, fileName, name]] = uploads;
    assert.ok(bytes > 1000);
    assert.deepEqual([fileName, name], [" my shot .png", " my shot "]);
    await page.getByRole("button", { name: "Done" }).click();
    await page.getByText("Save Complete").waitFor({ state: "detached" });
  });

  test("without the save picker the Save As method reads Not Available", async () => {
    await page.evaluate(() => {
      delete window.showSaveFilePicker;
      delete Window.prototype.showSaveFilePicker;
      if (typeof window.showSaveFilePicker === "function") {
        Object.defineProperty(window, "showSaveFilePicker", { value: undefined, configurable: true });
      }
    });
    await page.keyboard.press("c");
    await page.getByText("Crop Mode").waitFor();
    await drag({ x: 100, y: 100 }, { x: 300, y: 250 });
    await page.getByText("Save Cropped Image").waitFor();
    const save = page.getByTestId("method-save");
    assert.match(await save.textContent(), /Not Available/);
    assert.equal(await save.isDisabled(), true);
    const since = await mark();
    await page.getByRole("button", { name: "Cancel" }).click();
    await waitStatus("Crop operation completed", since);
    assert.deepEqual(problems, []);
  });
});
