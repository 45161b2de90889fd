#!/usr/bin/env node
// The help guides' pictures (src/help/images/) from the browser tests' own
// shots of the program's pages (guidePicture in tests/ui/standin.mjs). After
// `ctest --preset dev -L ui`:
//   node frontend/scripts/help-pictures.mjs build/dev/frontend_files/ui-artifacts \
//     build/dev/inspector_frontend_files/ui-artifacts
// Every "guide-NAME.png" found becomes src/help/images/NAME.png, scaled down
// in Chromium to the width the guide pages show (never enlarged).
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../tests/ui/harness.mjs";

const MAX_WIDTH = 720;
const out = fileURLToPath(new URL("../src/help/images/", import.meta.url));

const dirs = process.argv.slice(2);
if (dirs.length === 0) {
  console.error("usage: help-pictures.mjs <ui-artifacts folder>...");
  process.exit(2);
}
const shots = dirs.flatMap((dir) =>
  readdirSync(dir)
    .filter((f) => /^guide-.+\.png$/.test(f))
    .map((f) => ({ from: join(dir, f), name: f.slice("guide-".length) })),
);
if (shots.length === 0) {
  console.error("no guide-*.png in", dirs.join(", "));
  process.exit(1);
}

const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: MAX_WIDTH, height: 100 } });
  for (const { from, name } of shots) {
    const data = readFileSync(from).toString("base64");
    await page.setContent(
      `<body style="margin:0"><img style="display:block;max-width:${MAX_WIDTH}px" src="data:image/png;base64,${data}"></body>`,
    );
    const img = page.locator("img");
    await page.waitForFunction(() => document.querySelector("img")?.complete);
    const box = await img.evaluate((el) => el.getBoundingClientRect());
    const [width, height] = [Math.round(box.width), Math.round(box.height)];
    await page.setViewportSize({ width, height });
    writeFileSync(join(out, name), await img.screenshot());
    console.log(`${name} (${width} x ${height}) from ${from}`);
  }
} finally {
  await browser.close();
}
