import { describe, expect, test } from "vitest";
import type { LogEntry } from "@/api/groups";
import {
  appendCapped,
  applyGroupStatus,
  deviceSchema,
  bulkProgressOf,
  DEVICE_LOG_CAP,
  deviceLogFileName,
  deviceViewOf,
  failedAfterFinalEvent,
  failedLineCount,
  filterLogs,
  formatLogLine,
  isActive,
  isErrorLine,
  isFinalProgress,
  logFileText,
  matchesDevice,
  normaliseRunCount,
  PC_LOG_CAP,
  pcLogFileName,
  portChoices,
  portError,
  startLabel,
  statusLabel,
  statusMapOf,
} from "./logic";

const entry = (level: string, message: string, timestamp = "2026-03-01T14:05:09.1234+01:00"): LogEntry => ({
  timestamp,
  level,
  message,
  metadata: {},
});

describe("log lines and files", () => {
  test("a line: UTC time with milliseconds, the level padded to five", () => {
    expect(formatLogLine(entry("INFO", "Starting device..."))).toBe("[2026-03-01T13:05:09.123Z] [INFO ] Starting device...");
    expect(formatLogLine(entry("ERROR", "boom"))).toBe("[2026-03-01T13:05:09.123Z] [ERROR] boom");
    expect(formatLogLine(entry("USER", "hi", "2026-03-01T14:05:09Z"))).toBe("[2026-03-01T14:05:09.000Z] [USER ] hi");
    // Longer levels are not cut.
    expect(formatLogLine(entry("OPERATION", "op", "2026-03-01T14:05:09Z"))).toBe("[2026-03-01T14:05:09.000Z] [OPERATION] op");
    expect(logFileText([entry("WARN", "a"), entry("DEBUG", "b")])).toBe(
      "[2026-03-01T13:05:09.123Z] [WARN ] a\n[2026-03-01T13:05:09.123Z] [DEBUG] b",
    );
  });

  test("file names", () => {
    const now = new Date("2026-07-04T09:08:07.654Z");
    expect(deviceLogFileName("Farm Bot 1", now)).toBe("Farm-Bot-1-logs-2026-07-04T09-08-07.txt");
    expect(deviceLogFileName("Two  spaces\tand tab", now)).toBe("Two-spaces-and-tab-logs-2026-07-04T09-08-07.txt");
    expect(pcLogFileName(7, now)).toBe("macro-logs-7-2026-07-04T09:08:07.654Z.txt");
  });

  test("the caps keep the newest entries", () => {
    const many = Array.from({ length: DEVICE_LOG_CAP + 5 }, (_, i) => i);
    const kept = appendCapped([], many, DEVICE_LOG_CAP);
    expect(kept).toHaveLength(DEVICE_LOG_CAP);
    expect(kept[0]).toBe(5);
    expect(kept.at(-1)).toBe(DEVICE_LOG_CAP + 4);
    const pc = appendCapped(Array.from({ length: PC_LOG_CAP }, (_, i) => i), [PC_LOG_CAP, PC_LOG_CAP + 1], PC_LOG_CAP);
    expect(pc).toHaveLength(PC_LOG_CAP);
    expect(pc[0]).toBe(2);
    expect(appendCapped([1, 2], null, 10)).toEqual([1, 2]);
  });

  test("level tabs and the search", () => {
    const all = [entry("ERROR", "Disk failed"), entry("WARN", "slow"), entry("USER", "hello"), entry("OPERATION", "op")];
    expect(filterLogs(all, "all", "")).toHaveLength(4);
    expect(filterLogs(all, "errors", "").map((e) => e.message)).toEqual(["Disk failed"]);
    expect(filterLogs(all, "user", "")).toHaveLength(1);
    expect(filterLogs(all, "info", "")).toHaveLength(0);
    expect(filterLogs(all, "all", "DISK").map((e) => e.message)).toEqual(["Disk failed"]);
  });
});

describe("run counts", () => {
  test.each([
    ["3", 3],
    ["0", 1],
    ["", 1],
    ["-2", 1],
    ["abc", 1],
    ["2.7", 2],
    [5, 5],
    [0, 1],
  ])("%j becomes %d", (input, count) => {
    expect(normaliseRunCount(input)).toBe(count);
  });

  test("the start button's text", () => {
    expect(startLabel(3)).toBe("Start (x3)");
    expect(startLabel(1)).toBe("Start");
  });
});

describe("ports", () => {
  const devices = [
    { id: 1, port: 5555 },
    { id: 2, port: 5556 },
  ];

  test.each([
    [1023, undefined, "Port must be >= 1024"],
    [1024, undefined, null],
    [65535, undefined, null],
    [65536, undefined, "Port must be <= 65535"],
    [Number.NaN, undefined, "Port must be >= 1024"],
    [5555, undefined, "Port is already in use"],
    [5556, 1, "Port is already in use"],
    [5555, 1, null],
  ])("port %d (device %j): %j", (port, own, message) => {
    expect(portError(port, devices, own)).toBe(message);
  });

  test("the dialogs' rules", () => {
    const messages = (value: object, own?: number) => {
      const r = deviceSchema(devices, own).safeParse({ name: "Bot", choice: "", port: 1024, macro: "none", ...value });
      return r.success ? [] : r.error.issues.map((i) => i.message);
    };
    expect(messages({})).toEqual([]);
    expect(messages({ name: " " })).toEqual(["Name is required"]);
    expect(messages({ name: "x".repeat(51) })).toEqual(["Name must be less than 50 characters"]);
    expect(messages({ port: Number.NaN })).toEqual(["Port must be >= 1024"]);
    expect(messages({ port: undefined })).toEqual(["Port must be >= 1024"]);
    expect(messages({ port: 5555 })).toEqual(["Port is already in use"]);
    expect(messages({ port: 5555 }, 1)).toEqual([]);
  });

  test("scanned ports in ascending order, others' ports in use", () => {
    const table = { "5556": "LD Player", "5555": "LD Player", "62001": "NOX" };
    expect(portChoices(table, devices)).toEqual([
      { port: 5555, inUse: true, label: "5555 - LD Player (in use)" },
      { port: 5556, inUse: true, label: "5556 - LD Player (in use)" },
      { port: 62001, inUse: false, label: "62001 - NOX" },
    ]);
    expect(portChoices(table, devices, 2).map((c) => c.inUse)).toEqual([true, false, false]);
    expect(portChoices(null, devices)).toEqual([]);
  });
});

describe("statuses and filters", () => {
  test("labels and activity", () => {
    expect(statusLabel("downloading_assets")).toBe("Downloading Assets");
    expect(statusLabel("stopped")).toBe("Stopped");
    expect(["stopped", "error"].map(isActive)).toEqual([false, false]);
    expect(["running", "starting", "connecting", "downloading_assets", "stopping"].every(isActive)).toBe(true);
  });

  test("device search by name or port and status filter", () => {
    const d = { name: "Farm Bot", port: 5555, status: "running" };
    expect(matchesDevice(d, "farm", "all")).toBe(true);
    expect(matchesDevice(d, "555", "all")).toBe(true);
    expect(matchesDevice(d, "x", "all")).toBe(false);
    expect(matchesDevice(d, "", "stopped")).toBe(false);
    expect(matchesDevice(d, "", "running")).toBe(true);
  });

  test("operation lines", () => {
    const lines = ["Starting device A (1/3)", "Failed to start devices: device B has no macro assigned (nil)", "an ERROR"];
    expect(lines.map(isErrorLine)).toEqual([false, true, true]);
    expect(failedLineCount(lines)).toBe(1);
    expect(failedAfterFinalEvent("encountered 1 errors during bulk start")).toBe(true);
    expect(failedAfterFinalEvent("group 9 not found")).toBe(false);
  });

  test("only the device-0 event ends an operation", () => {
    const last = bulkProgressOf({ operation: "start", progress: 100, message: "Starting device C (3/3)", deviceId: 3, isComplete: true, groupID: 1 });
    const final = bulkProgressOf({ operation: "start", progress: 100, message: "All devices processed", deviceId: 0, isComplete: true, groupID: 1 });
    expect(last && isFinalProgress(last)).toBe(false);
    expect(final && isFinalProgress(final)).toBe(true);
    expect(bulkProgressOf({ operation: "other" })).toBeNull();
  });
});

describe("status maps", () => {
  const device = deviceViewOf(
    { id: 4, name: "A", port: 5555, macro_id: null, group_id: 2, macro: null, config: {}, run_count: 0 },
    2,
  );

  test("an event appends new entries; a status read replaces them", () => {
    const map = statusMapOf({
      "2": { "4": { status: "running", logs: [entry("INFO", "one")], macroId: 9, error: null } },
    });
    const once = applyGroupStatus([{ ...device, logs: [entry("INFO", "zero")] }], map["2"], false);
    expect(once[0]?.logs.map((e) => e.message)).toEqual(["zero", "one"]);
    expect(once[0]?.status).toBe("running");
    expect(once[0]?.macroId).toBe(9);
    const read = applyGroupStatus([{ ...device, logs: [entry("INFO", "zero")] }], map["2"], true);
    expect(read[0]?.logs.map((e) => e.message)).toEqual(["one"]);
  });

  test("null logs, other groups and bad payloads", () => {
    const map = statusMapOf({ "2": { "4": { status: "stopped", logs: null, macroId: 9, error: "x" } }, bad: 3 });
    const next = applyGroupStatus([{ ...device, status: "running" }], map["2"], false);
    expect(next[0]?.status).toBe("stopped");
    expect(next[0]?.macroId).toBe(0);
    expect(statusMapOf(null)).toEqual({});
    expect(statusMapOf({ "1": { "2": { logs: [] } } })).toEqual({ "1": {} });
    expect(device.runCount).toBe(1);
  });
});
