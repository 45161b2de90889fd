import { describe, expect, test } from "vitest";
import type { LogEntry } from "@/api/editor";
import { filterLogs, filtersActive, levelClass, logCounts, portOptions, scanSummary, timeOfDay, type LogFilters } from "./testRun";

const e = (level: string, message: string): LogEntry => ({ timestamp: "2026-03-01T13:05:09.12Z", level, message });
const LOGS = [e("INFO", "Starting device..."), e("USER", "tapped Play"), e("ERROR", "Macro execution failed"), e("WARNING", "slow"), e("WARN", "late"), e("DEBUG", "tick")];
const none: LogFilters = { search: "", level: "All", important: false };

describe("the test panel's log view", () => {
  test.each<[Partial<LogFilters>, string[]]>([
    [{}, ["Starting device...", "tapped Play", "Macro execution failed", "slow", "late", "tick"]],
    [{ level: "Warn" }, ["slow", "late"]],
    [{ level: "User" }, ["tapped Play"]],
    [{ important: true }, ["tapped Play", "Macro execution failed"]],
    [{ search: "MACRO" }, ["Macro execution failed"]],
    [{ search: "a", level: "Info" }, ["Starting device..."]],
    [{ search: "nothing like it" }, []],
  ])("filters %j", (f, expected) => {
    expect(filterLogs(LOGS, { ...none, ...f }).map((x) => x.message)).toEqual(expected);
  });

  test("counts, activity and colours", () => {
    expect(logCounts(LOGS)).toEqual({ errors: 1, warns: 2, user: 1 });
    expect(filtersActive(none)).toBe(false);
    expect(filtersActive({ ...none, important: true })).toBe(true);
    expect(filtersActive({ ...none, level: "Debug" })).toBe(true);
    expect(levelClass("WARNING")).toBe("log-warn");
    expect(levelClass("USER")).toBe("log-user");
    expect(timeOfDay("not a time")).toBe("");
    expect(timeOfDay("2026-03-01T13:05:09.12Z")).toMatch(/^\d\d:\d\d:\d\d$/);
  });
});

describe("the emulator list", () => {
  test("ports in order, with their family", () => {
    expect(portOptions({ "5565": "LD Player", "5555": "Bluestacks" })).toEqual([
      { value: "5555", label: "Port 5555 (Bluestacks)" },
      { value: "5565", label: "Port 5565 (LD Player)" },
    ]);
    expect(portOptions(null)).toEqual([]);
  });
  test.each([
    [true, 3, "Scanning for emulators..."],
    [false, 0, "No emulators detected"],
    [false, 1, "1 emulator detected"],
    [false, 2, "2 emulators detected"],
  ])("scanning %s, %d found", (scanning, count, text) => {
    expect(scanSummary(scanning, count)).toBe(text);
  });
});
