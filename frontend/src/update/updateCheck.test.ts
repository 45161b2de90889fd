// The update check, the window-wide events and the category cache over a
// fake page runtime.
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { CATEGORY_CACHE_MS, forgetCategories, loadCategories, userStore } from "@/app/stores";
import { startWindowEvents } from "@/app/windowEvents";
import { notices } from "@/ui/toast";
import { checkForUpdates } from "./updateCheck";
import { updateOfferStore } from "./updateStore";

type Answer = unknown | ((...args: unknown[]) => unknown);

function fakeRuntime(answers: Record<string, Answer>) {
  const listeners = new Map<string, Set<(p?: unknown) => void>>();
  const calls: string[] = [];
  const runtime: BridgeRuntime = {
    transport: "loopback",
    async Call(name, ...args) {
      calls.push(name);
      if (!(name in answers)) throw `no answer for ${name}`;
      const a = answers[name];
      return typeof a === "function" ? (a as (...x: unknown[]) => unknown)(...args) : a;
    },
    CallByNumber: async () => undefined,
    EventsOn(name, cb) {
      let set = listeners.get(name);
      if (!set) listeners.set(name, (set = new Set()));
      set.add(cb);
      return () => set.delete(cb);
    },
    EventsOff(name) {
      listeners.delete(name);
    },
    BrowserOpenURL: async () => undefined,
  };
  (globalThis as { window?: unknown }).window = { bridge: runtime };
  return {
    calls,
    emit: (name: string, payload?: unknown) => listeners.get(name)?.forEach((l) => l(payload)),
  };
}

const texts = () => notices.get().map((n) => `${n.kind}: ${n.text}`);
const version = (v: string) => ({ id: 1, version: v, download_url: "https://x/app", status: "released", release_notes: "" });

beforeEach(() => {
  notices.set([]);
  updateOfferStore.set({ open: false, offer: null });
});
afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("update check", () => {
  const answers = (server: string | null, current = "1.0.9", updating = false) => ({
    "UpdaterService.IsUpdating": updating,
    "App.GetCurrentVersion": current,
    "VersionManagementService.CheckForUpdates": { app_version: server ? version(server) : null, updater_version: version("2.0.0") },
  });

  test.each([
    ["1.0.10", "1.0.9"],
    ["1.1", "1.0.9"],
  ])("%s is offered over %s", async (server, current) => {
    fakeRuntime(answers(server, current));
    await checkForUpdates(true);
    const { open, offer } = updateOfferStore.get();
    expect(open).toBe(true);
    expect(offer).toMatchObject({ currentVersion: current, newVersion: server, downloadUrl: "https://x/app" });
    expect(offer?.updater?.version).toBe("2.0.0");
    expect(texts()).toEqual([]);
  });

  test("equal versions: the latest, said only when not quiet", async () => {
    fakeRuntime(answers("1.0", "1.0.0"));
    await checkForUpdates(true);
    expect(texts()).toEqual([]);
    await checkForUpdates(false);
    expect(texts()).toEqual(["success: You're using the latest version!"]);
    expect(updateOfferStore.get().open).toBe(false);
  });

  test("an update in progress stops the check", async () => {
    const fake = fakeRuntime(answers("9.9.9", "1.0.9", true));
    await checkForUpdates(false);
    expect(texts()).toEqual(["info: An update is already in progress."]);
    expect(fake.calls).toEqual(["UpdaterService.IsUpdating"]);
  });

  test("no version from the server; a failing call", async () => {
    fakeRuntime(answers(null));
    await checkForUpdates(false);
    fakeRuntime({ "UpdaterService.IsUpdating": false, "App.GetCurrentVersion": "1.0.9" });
    await checkForUpdates(false);
    await checkForUpdates(true);
    expect(texts()).toEqual([
      "error: Unable to retrieve version information from server.",
      "error: Failed to check for updates. Please try again later.",
    ]);
  });
});

describe("window-wide events", () => {
  test("sign-in, sign-out, activation and updater messages", async () => {
    const fake = fakeRuntime({
      "UpdaterService.IsUpdating": false,
      "App.GetCurrentVersion": "1.0.9",
      "VersionManagementService.CheckForUpdates": { app_version: version("1.0.9"), updater_version: null },
    });
    const visited: string[] = [];
    const stop = startWindowEvents((to) => visited.push(to));
    userStore.set({ id: 1, email: "a@b.co", first_name: "A", last_name: "B", belongs_to: null });
    fake.emit("auth:login_failed");
    fake.emit("auth:login_successful");
    fake.emit("auth:prompt-activation-otp");
    fake.emit("auth:logout");
    fake.emit("updater:error", "disk full");
    fake.emit("updater:warning", "slow");
    await new Promise((r) => setTimeout(r, 0));
    expect(visited).toEqual(["/macros", "/activate-otp", "/"]);
    expect(userStore.get()).toBeNull();
    expect(texts()).toEqual([
      "error: Invalid credentials",
      "error: Update error: disk full",
      "warning: Update warning: slow",
      "success: You're using the latest version!",
    ]);
    stop();
    fake.emit("auth:logout");
    expect(visited).toHaveLength(3);
  });
});

describe("category cache", () => {
  test("a list younger than one hour is reused", async () => {
    forgetCategories();
    let asked = 0;
    fakeRuntime({ "MacroService.ListMacroCategories": () => [{ id: ++asked, name: `c${asked}`, description: "" }] });
    let now = 1_000_000;
    const clock = () => now;
    expect((await loadCategories(clock))[0]?.id).toBe(1);
    now += CATEGORY_CACHE_MS - 1;
    expect((await loadCategories(clock))[0]?.id).toBe(1);
    now += 1;
    expect((await loadCategories(clock))[0]?.id).toBe(2);
    expect(asked).toBe(2);
  });
});
