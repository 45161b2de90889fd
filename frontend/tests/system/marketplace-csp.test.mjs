// A marketplace description that carries markup meant to run in the
// workbench's page: published through the stand-in by one user, opened in
// the marketplace by the same signed-in workbench. The description is shown
// as text and nothing in it runs; and should markup of it ever reach the
// document (a renderer fault), the page's security policy refuses its
// inline script and handler and the browser reports the refusal.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { configFromEnv, launchBrowser } from "../ui/harness.mjs";
import { screenshot, standinFromEnv, startWithStandIn } from "../ui/standin.mjs";

const config = configFromEnv();
const standin = standinFromEnv();

const EMAIL = "mallory@example.com";
const PASSWORD = "Abcdef1!";
const NAME = "Innocent helper";
const DESCRIPTION =
  'Taps for you.<script>window.__ran = "script"</script>' +
  '<img src="x" onerror="window.__ran = \'onerror\'"> ' +
  "<svg onload=\"window.__ran = 'svg'\"></svg> Safe text at the end";

describe("marketplace description and the page's security policy", { skip: standin ? false : "UI_STANDIN is not set" }, () => {
  let world;
  let browser;
  let context;
  let page;
  const refusals = [];

  const bridge = (name, ...args) => page.evaluate(([n, a]) => window.bridge.Call(n, ...a), [name, args]);

  before(async () => {
    world = await startWithStandIn(config, standin);
    browser = await launchBrowser();
    context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    page = await context.newPage();
    page.on("console", (msg) => {
      if (/Content Security Policy/i.test(msg.text())) refusals.push(msg.text());
    });
    // Refusals as the page itself hears them.
    await page.addInitScript(() => {
      window.__violations = [];
      document.addEventListener("securitypolicyviolation", (e) =>
        window.__violations.push({ directive: e.effectiveDirective, blocked: e.blockedURI, sample: e.sample }),
      );
    });
    await page.goto(world.program.address);
  });

  after(async () => {
    // What the page showed last and what the programs wrote, kept beside
    // the screenshots.
    const dir = process.env.UI_ARTIFACTS_DIR;
    if (dir && world) {
      mkdirSync(dir, { recursive: true });
      if (page) await screenshot(page, "marketplace-csp-last").catch(() => {});
      writeFileSync(join(dir, "marketplace-csp-workbench.log"), world.program.output());
      writeFileSync(join(dir, "marketplace-csp-standin.log"), world.server.output());
    }
    await context?.close();
    await browser?.close();
    await world?.stop();
  });

  test("the description is published, shown as text, and runs nothing", async () => {
    await page.getByRole("heading", { name: "Sign in", exact: true }).waitFor();
    await bridge("AuthService.SignupWithEmailAndPassword", {
      email: EMAIL,
      password: PASSWORD,
      first_name: "Mallory",
      last_name: "Example",
    });
    await bridge("UserService.ActivateUser", { email: EMAIL, code: await world.code("activation", EMAIL) });
    // The sign-up moved the page on; the sign-in page is the root.
    await page.goto(new URL("/", world.program.address).href);
    await page.getByRole("heading", { name: "Sign in", exact: true }).waitFor();
    await page.getByLabel("Email address").fill(EMAIL);
    await page.getByLabel("Password").fill(PASSWORD);
    await page.getByLabel("Password").press("Enter");
    await page.waitForURL((u) => new URL(u).pathname === "/macros");

    const categories = await bridge("MacroService.ListMacroCategories");
    const macro = await bridge("MacroService.CreateMacro", {
      name: "Helper",
      description: DESCRIPTION,
      target_device: "mobile",
      ai_instructions: null,
      category_id: categories[0].id,
    });
    const listing = await bridge("MarketplaceService.PublishMacro", {
      macro_id: macro.id,
      name: NAME,
      description: DESCRIPTION,
      change_log: '<img src="x" onerror="window.__ran = \'changelog\'">First release',
      tags: ["helper"],
    });
    // What reached the server is the description as written.
    const stored = await bridge("MarketplaceService.GetMarketplaceItem", listing.id);
    assert.ok(JSON.stringify(stored).includes(JSON.stringify(DESCRIPTION).slice(1, -1)), JSON.stringify(stored));

    await page.getByRole("link", { name: "Marketplace" }).click();
    await page.waitForURL((u) => new URL(u).pathname === "/marketplace");
    await page.getByText(NAME).first().waitFor();
    await page.getByRole("link", { name: "View details" }).first().click();
    await page.getByText("Safe text at the end").first().waitFor();
    await screenshot(page, "marketplace-csp-item");

    assert.equal(await page.evaluate(() => window.__ran), undefined);
    // No element of the description became markup.
    assert.equal(await page.locator("img[onerror], svg[onload], script:not([src])").count(), 0);
  });

  test("markup of it reaching the document is refused and reported", async () => {
    const before = refusals.length;
    const earlier = await page.evaluate(() => window.__violations.length);
    await page.evaluate((html) => {
      // What a renderer that let raw HTML through would do.
      const host = document.createElement("div");
      host.innerHTML = html;
      document.body.append(host);
      const script = document.createElement("script");
      script.textContent = 'window.__ran = "inserted script"';
      document.body.append(script);
    }, DESCRIPTION);
    // The image's handler, the drawing's handler and the script element.
    await page.waitForFunction((n) => window.__violations.length >= n + 3, earlier);
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    const violations = (await page.evaluate(() => window.__violations)).slice(earlier);
    assert.ok(
      violations.every((v) => v.directive.startsWith("script-src") && v.blocked === "inline"),
      JSON.stringify(violations),
    );
    assert.ok(refusals.length > before, "the browser reports the refusal on the console");
  });
});
