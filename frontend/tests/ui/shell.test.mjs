// What the user sees of the window's shell, in headless Chromium over the
// program's loopback transport (see harness.mjs for the program under test).
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { configFromEnv, launchBrowser, openPage, startProgram } from "./harness.mjs";

const config = configFromEnv();

describe("window shell", () => {
  let program;
  let browser;

  before(async () => {
    program = await startProgram(config);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await program?.stop();
  });

  test("shows the program version from the bridge", async () => {
    const { page, context, problems } = await openPage(browser);
    const scripts = [];
    const sheets = [];
    page.on("request", (req) => {
      if (req.resourceType() === "script") scripts.push(req.url());
      if (req.resourceType() === "stylesheet") sheets.push(req.url());
    });
    const response = await page.goto(program.address);
    assert.equal(response?.status(), 200);
    await page.getByText(`Version ${config.version}`, { exact: true }).waitFor();
    assert.equal(await page.title(), "quorvel_desktop");
    // The front end's own files: one bundle and one style sheet (the
    // program's page runtime comes on top of them).
    const own = scripts.filter((u) => new URL(u).pathname.startsWith("/assets/"));
    assert.equal(own.length, 1, `scripts: ${scripts.join(", ")}`);
    assert.equal(sheets.length, 1, `style sheets: ${sheets.join(", ")}`);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("opens at a route inside the UI, not only at its root", async () => {
    const { page, context, problems } = await openPage(browser);
    const deep = new URL(program.address);
    deep.pathname = "/signup";
    const response = await page.goto(deep.href);
    assert.equal(response?.status(), 200);
    await page.getByRole("heading", { name: "Sign up", exact: true }).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("refuses a page opened without the program's token", async () => {
    const { page, context } = await openPage(browser);
    const wrong = new URL(program.address);
    wrong.searchParams.set("token", "not-the-token");
    const response = await page.goto(wrong.href);
    assert.ok((response?.status() ?? 0) >= 400, `status ${response?.status()}`);
    assert.equal(await page.getByText(/^Version /).count(), 0);
    await context.close();
  });
});
