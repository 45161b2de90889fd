// The workbench's pages against the local stand-in server, in headless
// Chromium at the window's minimum size: accounts, the macro list, the
// marketplace, the help center and the error page. One screenshot per page
// is kept (UI_ARTIFACTS_DIR); none is compared.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { configFromEnv, launchBrowser } from "./harness.mjs";
import { guidePicture, recordCalls, screenshot, standinFromEnv, startWithStandIn, watchProblems } from "./standin.mjs";

const config = configFromEnv();
const standin = standinFromEnv();

const EMAIL = "ada@example.com";
const PASSWORD = "Abcdef1!";
const NEW_PASSWORD = "Xyzuvw2?";

describe("pages against the stand-in server", { skip: standin ? false : "UI_STANDIN is not set" }, () => {
  let world;
  let browser;
  let context;
  let page;
  let calls;
  const problems = [];

  const notice = (text) => page.locator(".notice", { hasText: text }).first();
  const path = () => new URL(page.url()).pathname;
  const bridge = (name, ...args) => page.evaluate(([n, a]) => window.bridge.Call(n, ...a), [name, args]);
  const waitPath = (p) => page.waitForURL((u) => new URL(u).pathname === p);

  async function signIn(password) {
    await page.getByRole("heading", { name: "Sign in", exact: true }).waitFor();
    await page.getByLabel("Email address").fill(EMAIL);
    await page.getByLabel("Password").fill(password);
    // Forms submit with Enter.
    await page.getByLabel("Password").press("Enter");
  }

  before(async () => {
    world = await startWithStandIn(config, standin);
    browser = await launchBrowser();
    // The window's minimum size.
    context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    page = await context.newPage();
    watchProblems(page, problems);
    calls = recordCalls(page);
    await page.goto(world.program.address);
  });

  after(async () => {
    await context?.close();
    await browser?.close();
    await world?.stop();
  });

  test("sign-up with its rules, then activation with the stand-in's code", async () => {
    await page.getByRole("heading", { name: "Sign in", exact: true }).waitFor();
    await screenshot(page, "sign-in");
    await page.getByRole("link", { name: "Sign up here" }).click();
    await waitPath("/signup");
    const submit = page.getByRole("button", { name: "Sign up", exact: true });
    assert.equal(await submit.isDisabled(), true, "submit waits for the agreement");
    await page.getByLabel("First name").fill("Ada");
    await page.getByLabel("Last name").fill("Lovelace");
    await page.getByLabel("Email address").fill(EMAIL);
    await page.getByLabel("Password", { exact: true }).fill("abcdefgh");
    for (const m of [
      "Password must contain at least one uppercase letter",
      "Password must contain at least one number",
      "Password must contain at least one special character",
    ]) {
      await page.getByText(m).waitFor();
    }
    await page.getByLabel("Confirm password").fill("abcdefgX");
    await page.getByText("The passwords did not match").waitFor();
    await page.getByLabel("Password", { exact: true }).fill(PASSWORD);
    await page.getByLabel("Confirm password").fill(PASSWORD);
    await page.getByRole("button", { name: "Terms and Conditions" }).click();
    await page.getByRole("dialog", { name: "Terms and Conditions" }).waitFor();
    // Dialogs close with Escape.
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await page.getByRole("checkbox").click();
    await screenshot(page, "sign-up");
    await submit.click();
    await waitPath("/activate-otp");
    await screenshot(page, "activation");
    const code = await world.code("activation", EMAIL);
    await page.getByLabel("One-time password character 1").fill(code);
    await page.getByRole("button", { name: "Activate" }).click();
    await notice("Account activated, please continue to login").waitFor();
    await waitPath("/");
  });

  test("a wrong password shows Invalid credentials; the right one opens /macros", async () => {
    await signIn("wrong-password");
    await notice("Invalid credentials").waitFor();
    assert.equal(path(), "/");
    await signIn(PASSWORD);
    await waitPath("/macros");
    await page.getByRole("heading", { name: "All Files" }).waitFor();
  });

  test("the macro list asks by sort key and page, creates and deletes", async () => {
    const categories = await bridge("MacroService.ListMacroCategories");
    assert.ok(Array.isArray(categories) && categories.length > 0, "the stand-in has categories");
    for (let i = 1; i <= 10; i++) {
      await bridge("MacroService.CreateMacro", {
        name: `Macro ${String(i).padStart(2, "0")}`,
        description: `number ${i}`,
        target_device: i % 2 ? "mobile" : "desktop",
        ai_instructions: null,
        category_id: categories[0].id,
      });
    }
    await page.getByRole("link", { name: "Marketplace" }).click();
    await waitPath("/marketplace");
    calls.clear();
    await page.getByRole("link", { name: "Dashboard" }).click();
    await waitPath("/macros");
    await page.getByRole("button", { name: "Macro 10", exact: true }).waitFor();
    assert.deepEqual(calls.last("MacroService.ListMacros")?.args[0], {
      name: "",
      description: "",
      page: 1,
      page_size: 9,
      sort: "-created_at",
    });
    await screenshot(page, "macros");
    await guidePicture(page, "dashboard");

    await page.getByRole("combobox", { name: "Sort" }).click();
    await page.getByRole("option", { name: "Oldest" }).click();
    await page.getByRole("button", { name: "Macro 01", exact: true }).waitFor();
    assert.equal(calls.last("MacroService.ListMacros")?.args[0].sort, "created_at");

    await page.getByRole("navigation", { name: "pagination" }).getByRole("button", { name: "2", exact: true }).click();
    await page.getByRole("button", { name: "Macro 10", exact: true }).waitFor();
    assert.equal(calls.last("MacroService.ListMacros")?.args[0].page, 2);

    // Search keeps the page on this list.
    await page.getByRole("searchbox", { name: "Search" }).fill("Macro 1");
    await page.getByRole("button", { name: "Macro 10", exact: true }).waitFor();
    const searched = calls.last("MacroService.ListMacros")?.args[0];
    assert.equal(searched.name, "Macro 1");
    await page.getByRole("searchbox", { name: "Search" }).fill("");

    await page.getByRole("button", { name: "Create New Project" }).click();
    const dialog = page.getByRole("dialog", { name: "Create Project" });
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Create Project" }).click();
    await dialog.getByText("Name must be at least 3 characters").waitFor();
    await dialog.getByText("Please select a category").waitFor();
    await dialog.getByLabel("Name").fill("Morning routine");
    await dialog.getByRole("combobox", { name: "Category" }).click();
    await page.getByRole("option", { name: categories[0].name }).click();
    await screenshot(page, "create-project");
    await guidePicture(page, "create-project");
    await dialog.getByRole("button", { name: "Create Project" }).click();
    await notice("Morning routine created successfully").waitFor();
    const created = calls.last("MacroService.CreateMacro")?.args[0];
    assert.equal(created.target_device, "mobile");
    assert.equal(created.category_id, categories[0].id);

    await page.getByRole("button", { name: "Actions for Morning routine" }).click();
    await page.getByRole("menuitem", { name: "Delete Project" }).click();
    const confirm = page.getByRole("alertdialog", { name: "Are you sure?" });
    await confirm.waitFor();
    await confirm.getByRole("button", { name: "Delete" }).click();
    await notice("Project deleted successfully").waitFor();
    assert.equal(await page.getByRole("button", { name: "Morning routine", exact: true }).count(), 0);
  });

  test("a marketplace filter change returns to page 1", async () => {
    const list = await bridge("MacroService.ListMacros", { name: "", description: "", page: 1, page_size: 20, sort: "name" });
    for (const m of list.rows) {
      await bridge("MarketplaceService.PublishMacro", {
        macro_id: m.id,
        name: `Shared ${m.name}`,
        description: `A shared copy of ${m.name}`,
        change_log: "First release",
        tags: ["demo", "daily", "tap", "more"],
      });
    }
    await page.getByRole("link", { name: "Marketplace" }).click();
    await waitPath("/marketplace");
    await page.getByRole("heading", { name: "Shared Macro 01" }).or(page.getByText("Shared Macro")).first().waitFor();
    await screenshot(page, "marketplace");
    await page.getByRole("navigation", { name: "pagination" }).getByRole("button", { name: "2", exact: true }).click();
    await page.waitForFunction(() => document.querySelector('.pagination [aria-current="page"]')?.textContent === "2");
    assert.equal(calls.last("MarketplaceService.ListMarketplaceItems")?.args[0].page, 2);

    await page.getByRole("combobox", { name: "Sort by" }).click();
    await page.getByRole("option", { name: "Name (A-Z)" }).click();
    await page.waitForFunction(() => document.querySelector('.pagination [aria-current="page"]')?.textContent === "1");
    const sorted = calls.last("MarketplaceService.ListMarketplaceItems")?.args[0];
    assert.equal(sorted.page, 1);
    assert.equal(sorted.sort, "name");
    assert.equal(sorted.page_size, 9);

    await page.getByRole("navigation", { name: "pagination" }).getByRole("button", { name: "2", exact: true }).click();
    await page.waitForFunction(() => document.querySelector('.pagination [aria-current="page"]')?.textContent === "2");
    await page.getByRole("searchbox", { name: "Search" }).fill("Shared");
    await page.getByText("Active filters:").waitFor();
    await page.waitForFunction(() => document.querySelector('.pagination [aria-current="page"]')?.textContent === "1");
    const searched = calls.last("MarketplaceService.ListMarketplaceItems")?.args[0];
    assert.equal(searched.page, 1);
    assert.equal(searched.name, "Shared");

    await page.getByRole("link", { name: "View details" }).first().click();
    await page.getByRole("tab", { name: "Version History" }).waitFor();
    await page.getByRole("button", { name: "Your Macro" }).waitFor();
    await screenshot(page, "marketplace-item");
    await guidePicture(page, "marketplace-item");
    await page.getByRole("tab", { name: "Version History" }).click();
    await page.getByText("Latest").waitFor();
  });

  test("help center, a guide page and the error page", async () => {
    await page.goto(new URL("/help", world.program.address).href);
    await page.getByRole("heading", { name: "Help Center" }).waitFor();
    await screenshot(page, "help");
    await page.getByRole("searchbox", { name: "Search help articles..." }).fill("emulator");
    await page.getByRole("link", { name: "Device Groups" }).waitFor();
    assert.equal(await page.getByRole("heading", { name: "Building Macros" }).count(), 0);
    await page.getByRole("link", { name: "Emulator Setup" }).first().click();
    await page.getByRole("link", { name: "Back to Help Center" }).waitFor();
    await screenshot(page, "help-guide");
    await page.getByRole("link", { name: "Back to Help Center" }).click();
    await page.getByRole("link", { name: "Overview" }).first().click();
    const picture = page.getByRole("img", { name: /marketplace item/ });
    await picture.waitFor();
    await page.waitForFunction((el) => el.complete && el.naturalWidth > 0, await picture.elementHandle());
    await page.goto(new URL("/no-such-page", world.program.address).href);
    await page.getByRole("heading", { name: "Oops!" }).waitFor();
    await page.getByText("Something went wrong").waitFor();
    await screenshot(page, "error");
    await page.getByRole("button", { name: "Home" }).click();
    await waitPath("/");
  });

  test("logout goes to /, and a password reset with the stand-in's code", async () => {
    await signIn(PASSWORD);
    await waitPath("/macros");
    await page.getByRole("button", { name: "Account" }).click();
    await page.getByRole("menuitem", { name: "Logout" }).click();
    await waitPath("/");
    await page.getByRole("heading", { name: "Sign in", exact: true }).waitFor();

    await page.getByLabel("Email address").fill(EMAIL);
    await page.getByRole("button", { name: "Forgot password?" }).click();
    await waitPath("/forgot-password");
    assert.equal(await page.getByLabel("Email address").inputValue(), EMAIL);
    await screenshot(page, "forgot-password");
    await page.getByRole("button", { name: "Request password reset" }).click();
    await notice("Please check your email for further instructions").waitFor();
    await waitPath("/reset-password");
    const code = await world.code("reset", EMAIL);
    await page.getByLabel("One-time password character 1").fill(code);
    await page.getByLabel("Password", { exact: true }).fill(NEW_PASSWORD);
    await page.getByLabel("Confirm password").fill(NEW_PASSWORD);
    await screenshot(page, "reset-password");
    await page.getByRole("button", { name: "Reset password" }).click();
    await notice("Password reset successful").waitFor();
    await waitPath("/");
    await signIn(NEW_PASSWORD);
    await waitPath("/macros");
  });

  test("no security-policy refusals and no script errors on any page", () => {
    assert.deepEqual(problems, []);
  });
});
