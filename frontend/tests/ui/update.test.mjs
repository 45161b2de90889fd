// The update check and dialog against the stand-in's version answer: a newer
// version is offered after sign-in, its release notes render without raw
// HTML, and "Update Now" fetches the updater and the program from the
// stand-in and starts the updater (a script standing in for it) with the
// install command line.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { configFromEnv, launchBrowser } from "./harness.mjs";
import { screenshot, signUpAndSignIn, standinFromEnv, standinPort, startWithStandIn, watchProblems } from "./standin.mjs";

const config = configFromEnv();
const standin = standinFromEnv();

const EMAIL = "grace@example.com";
const PASSWORD = "Abcdef1!";

describe("update dialog against the stand-in's version answer", { skip: standin ? false : "UI_STANDIN is not set" }, () => {
  let scratch;
  let world;
  let browser;
  let context;
  let page;
  let marker;
  let installDir;
  const problems = [];

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "ui-update-"));
    const data = join(scratch, "data");
    const programData = join(scratch, "programdata");
    installDir = join(scratch, "install");
    marker = join(scratch, "updater-args");
    mkdirSync(join(data, "downloads"), { recursive: true });
    mkdirSync(programData, { recursive: true });
    mkdirSync(installDir, { recursive: true });
    const base = `https://127.0.0.1:${standinPort(standin)}`;
    writeFileSync(
      join(data, "records.json"),
      JSON.stringify({
        format: 1,
        latest: {
          app_version: {
            id: 2,
            version: "1.0.10",
            download_url: `${base}/downloads/brindlework_1.0.10.exe`,
            status: "released",
            release_notes: "## Faster runs\n\n<img src=x onerror=alert(1)><script>window.__ran=1</script>Plain **bold** text",
          },
          updater_version: {
            id: 3,
            version: "2.0.0",
            download_url: `${base}/downloads/updater.exe`,
            status: "released",
            release_notes: "Updater notes",
          },
        },
      }),
    );
    // The updater stand-in: answers its version, records its install command line.
    writeFileSync(
      join(data, "downloads", "updater.exe"),
      `#!/bin/sh\nif [ "$1" = "--version" ]; then echo "updater v2.0.0"; exit 0; fi\necho "$@" > '${marker}'\n`,
    );
    writeFileSync(join(data, "downloads", "brindlework_1.0.10.exe"), Buffer.alloc(3 * 1024 * 1024 + 17, 7));
    writeFileSync(
      join(programData, "registry.json"),
      JSON.stringify({ "Software\\Tallowmere": { InstallPath: installDir } }),
    );
    chmodSync(join(data, "downloads", "updater.exe"), 0o755);

    world = await startWithStandIn(config, standin, { dataDir: data, env: { ProgramData: programData } });
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    page = await context.newPage();
    watchProblems(page, problems);
    await page.goto(world.program.address);
  });

  after(async () => {
    await context?.close();
    await browser?.close();
    await world?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  test("a newer version is offered after sign-in and installs through the updater", async () => {
    await page.getByRole("heading", { name: "Sign in", exact: true }).waitFor();
    await signUpAndSignIn(page, world, { email: EMAIL, password: PASSWORD, first_name: "Grace", last_name: "Hopper" });

    const dialog = page.getByRole("dialog", { name: "New Update Available" });
    await dialog.waitFor();
    await dialog.getByText("Current: v1.0.9").waitFor();
    await dialog.getByText("New: v1.0.10").waitFor();
    await dialog.getByRole("button", { name: "Show release notes" }).click();
    await dialog.getByRole("heading", { name: "App Update" }).waitFor();
    await dialog.getByRole("heading", { name: "Faster runs" }).waitFor();
    await dialog.getByRole("heading", { name: "Updater" }).waitFor();
    // Other people's text: no raw HTML reaches the page.
    assert.equal(await dialog.locator(".release-notes script, .release-notes img").count(), 0);
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    await screenshot(page, "update-dialog");

    await dialog.getByRole("button", { name: "Update Now" }).click();
    const done = page.getByRole("dialog", { name: "Update Complete" });
    await done.waitFor({ timeout: 60_000 });
    await done.getByText("Version 1.0.10 will be installed after restart.").waitFor();
    await page.locator(".notice", { hasText: "Update downloaded successfully. The application will restart shortly." }).first().waitFor();
    await screenshot(page, "update-complete");

    for (let i = 0; i < 100 && !existsSync(marker); i++) await new Promise((r) => setTimeout(r, 100));
    const args = readFileSync(marker, "utf8").trim().split(" ");
    assert.equal(args[0], "--update");
    assert.equal(args[1], "--package");
    // The program file's name carries ".exe" on Windows only.
    assert.match(args[2], /brindlework_1\.0\.10(\.exe)?$/);
    assert.equal(args[3], "--pid");
    assert.match(args[4], /^\d+$/);
    assert.deepEqual(args.slice(5), ["--installation-dir", installDir]);

    await done.getByRole("button", { name: "Close", exact: true }).click();
    await done.waitFor({ state: "detached" });
    assert.deepEqual(problems, []);
  });
});
