import { afterEach, describe, expect, it, vi } from "vitest";
import { BridgeError, call, listen, openUrl } from "./runtime";

function install(bridge: Partial<BridgeRuntime> | undefined) {
  vi.stubGlobal("window", { bridge });
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("runtime adapter", () => {
  it("calls by qualified name with the arguments in order", async () => {
    const runtimeCall = vi.fn(async (..._: unknown[]) => "1.0.9");
    install({ Call: runtimeCall });
    await expect(call<string>("App.GetCurrentVersion", [])).resolves.toBe("1.0.9");
    await call("AuthService.LoginWithEmailAndPassword", ["a@b.c", "pw"]);
    expect(runtimeCall).toHaveBeenLastCalledWith("AuthService.LoginWithEmailAndPassword", "a@b.c", "pw");
  });

  it.each([
    ["an Error", new Error("device 7 not found")],
    ["a text", "device 7 not found"],
  ])("a failed call rejects with the operation's error text, given as %s", async (_, reason) => {
    install({ Call: () => Promise.reject(reason) });
    const failure = call("MacroExecutionService.StopDevice", [7]);
    await expect(failure).rejects.toBeInstanceOf(BridgeError);
    await expect(failure).rejects.toMatchObject({
      message: "device 7 not found",
      operation: "MacroExecutionService.StopDevice",
    });
  });

  it("a page without the program's runtime gets a clear error, not a crash", async () => {
    install(undefined);
    await expect(call("App.GetCurrentVersion", [])).rejects.toThrow("the program's bridge is not available");
    expect(() => listen("e", () => {})).toThrow(BridgeError);
  });

  it("hands listeners and addresses to the runtime", async () => {
    const off = vi.fn();
    const on = vi.fn(() => off);
    const open = vi.fn(async () => {});
    install({ EventsOn: on, BrowserOpenURL: open });
    const l = () => {};
    expect(listen("auth:logout", l)).toBe(off);
    expect(on).toHaveBeenCalledWith("auth:logout", l);
    await openUrl("https://example.test/sign-in");
    expect(open).toHaveBeenCalledWith("https://example.test/sign-in");
  });
});
