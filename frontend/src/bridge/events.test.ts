import { describe, expect, it, vi } from "vitest";
import { createEventHub, type Listener } from "./events";

// A runtime that records its listeners per name and can emit to them.
function fakeRuntime() {
  const listeners = new Map<string, Set<Listener>>();
  const listen = vi.fn((name: string, listener: Listener) => {
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    set.add(listener);
    return () => {
      set.delete(listener);
    };
  });
  const emit = (name: string, payload?: unknown) => {
    for (const l of [...(listeners.get(name) ?? [])]) l(payload);
  };
  const live = (name: string) => listeners.get(name)?.size ?? 0;
  return { listen, emit, live };
}

describe("event hub", () => {
  it("delivers an event with its payload to every listener of its name only", () => {
    const rt = fakeRuntime();
    const hub = createEventHub(rt.listen);
    const a = vi.fn();
    const b = vi.fn();
    const other = vi.fn();
    hub.on("macro:status-update", a);
    hub.on("macro:status-update", b);
    hub.on("auth:logout", other);
    rt.emit("macro:status-update", { "1": {} });
    expect(a).toHaveBeenCalledWith({ "1": {} });
    expect(b).toHaveBeenCalledWith({ "1": {} });
    expect(other).not.toHaveBeenCalled();
    // One runtime listener per name, however many UI listeners.
    expect(rt.listen).toHaveBeenCalledTimes(2);
  });

  it("an unsubscribed listener is silent while another of the same name stays", () => {
    const rt = fakeRuntime();
    const hub = createEventHub(rt.listen);
    const gone = vi.fn();
    const stays = vi.fn();
    const unsubscribe = hub.on("updater:status", gone);
    hub.on("updater:status", stays);
    unsubscribe();
    rt.emit("updater:status", "checking");
    expect(gone).not.toHaveBeenCalled();
    expect(stays).toHaveBeenCalledTimes(1);
    expect(hub.count("updater:status")).toBe(1);
  });

  it("removal by name silences every listener of that name until they subscribe again", () => {
    const rt = fakeRuntime();
    const hub = createEventHub(rt.listen);
    const page = vi.fn();
    const card = vi.fn();
    const unrelated = vi.fn();
    hub.on("macro:status-update", page);
    const cardUnsubscribe = hub.on("macro:status-update", card);
    hub.on("bulk:progress-update", unrelated);
    hub.off("macro:status-update");
    rt.emit("macro:status-update", 1);
    rt.emit("bulk:progress-update", 2);
    expect(page).not.toHaveBeenCalled();
    expect(card).not.toHaveBeenCalled();
    expect(unrelated).toHaveBeenCalledWith(2);
    expect(rt.live("macro:status-update")).toBe(0);

    // A stale unsubscribe of the earlier subscription must not remove the new one.
    hub.on("macro:status-update", card);
    cardUnsubscribe();
    rt.emit("macro:status-update", 3);
    expect(card).toHaveBeenCalledTimes(1);
    expect(card).toHaveBeenCalledWith(3);
  });

  it("removes several names at once and ignores names without listeners", () => {
    const rt = fakeRuntime();
    const hub = createEventHub(rt.listen);
    hub.on("a", vi.fn());
    hub.on("b", vi.fn());
    hub.off("a", "b", "never-subscribed");
    expect(hub.count("a") + hub.count("b")).toBe(0);
    expect(rt.live("a") + rt.live("b")).toBe(0);
  });

  it("the same function subscribed twice is two listeners, each removed by its own unsubscribe", () => {
    const rt = fakeRuntime();
    const hub = createEventHub(rt.listen);
    const f = vi.fn();
    const first = hub.on("e", f);
    hub.on("e", f);
    rt.emit("e");
    expect(f).toHaveBeenCalledTimes(2);
    first();
    first(); // idempotent
    rt.emit("e");
    expect(f).toHaveBeenCalledTimes(3);
  });

  it("releases the runtime listener with the last UI listener and takes a new one later", () => {
    const rt = fakeRuntime();
    const hub = createEventHub(rt.listen);
    const u1 = hub.on("e", vi.fn());
    const u2 = hub.on("e", vi.fn());
    u1();
    expect(rt.live("e")).toBe(1);
    u2();
    expect(rt.live("e")).toBe(0);
    const f = vi.fn();
    hub.on("e", f);
    rt.emit("e", "x");
    expect(f).toHaveBeenCalledOnce();
  });

  it("changes made while an event is delivered take effect as expected", () => {
    const rt = fakeRuntime();
    const hub = createEventHub(rt.listen);
    const calls: string[] = [];
    const added = vi.fn();
    let unsubscribeSecond = () => {};
    hub.on("e", () => {
      calls.push("first");
      unsubscribeSecond(); // removed before its turn: not called
      hub.on("e", added); // added during delivery: starts with the next event
    });
    unsubscribeSecond = hub.on("e", () => calls.push("second"));
    hub.on("e", () => calls.push("third"));
    rt.emit("e");
    expect(calls).toEqual(["first", "third"]);
    expect(added).not.toHaveBeenCalled();
    rt.emit("e");
    expect(added).toHaveBeenCalled();
  });

  it("removal by name from inside a listener stops the rest of that delivery", () => {
    const rt = fakeRuntime();
    const hub = createEventHub(rt.listen);
    const later = vi.fn();
    hub.on("e", () => hub.off("e"));
    hub.on("e", later);
    rt.emit("e");
    expect(later).not.toHaveBeenCalled();
  });

  it("a throwing listener is reported and the others still get the event", () => {
    const rt = fakeRuntime();
    const report = vi.fn();
    const hub = createEventHub(rt.listen, report);
    const fault = new Error("listener fault");
    const after = vi.fn();
    hub.on("e", () => {
      throw fault;
    });
    hub.on("e", after);
    rt.emit("e", 5);
    expect(report).toHaveBeenCalledWith(fault);
    expect(after).toHaveBeenCalledWith(5);
  });

  it("a runtime that refuses a subscription leaves no half-made channel", () => {
    let refuse = true;
    const rt = fakeRuntime();
    const hub = createEventHub((name, l) => {
      if (refuse) throw new Error("no bridge");
      return rt.listen(name, l);
    });
    expect(() => hub.on("e", vi.fn())).toThrow("no bridge");
    expect(hub.count("e")).toBe(0);
    refuse = false;
    const f = vi.fn();
    hub.on("e", f);
    rt.emit("e");
    expect(f).toHaveBeenCalledOnce();
  });

  it("rejects a listener that is not a function", () => {
    const hub = createEventHub(fakeRuntime().listen);
    expect(() => hub.on("e", undefined as unknown as Listener)).toThrow(TypeError);
  });
});
