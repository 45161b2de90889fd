// The device group pages' and the PC Mode page's rules, apart from React:
// log lines and file names, run counts, port choices and checks, status
// texts, filters, and the reading of the program's event payloads.
import type {
  BulkErrorPayload,
  BulkProgressPayload,
  DeviceStatusPayload,
  EmulatorDevice,
  LogEntry,
  RunStatus,
  StatusMap,
} from "@/api/groups";
import { z } from "zod";

// ---- logs ----

// The group page keeps this many entries per device, the PC Mode page this
// many lines.
export const DEVICE_LOG_CAP = 2000;
export const PC_LOG_CAP = 1000;

// The list with the new entries behind it, cut to the newest `cap`.
export function appendCapped<T>(list: readonly T[], more: readonly T[] | null | undefined, cap: number): T[] {
  if (!more || more.length === 0) return list.length > cap ? list.slice(list.length - cap) : [...list];
  const joined = [...list, ...more];
  return joined.length > cap ? joined.slice(joined.length - cap) : joined;
}

// An entry's time in ISO 8601, UTC with milliseconds; a time that cannot
// be read stays as it came.
export function isoTime(text: string): string {
  const t = Date.parse(text);
  return Number.isNaN(t) ? text : new Date(t).toISOString();
}

// "[2026-01-02T03:04:05.678Z] [INFO ] Starting device..."
export function formatLogLine(entry: LogEntry): string {
  return `[${isoTime(entry.timestamp)}] [${entry.level.padEnd(5, " ")}] ${entry.message}`;
}

export function logFileText(entries: readonly LogEntry[]): string {
  return entries.map(formatLogLine).join("\n");
}

// The current UTC time to the second, colons as hyphens: "2026-01-02T03-04-05".
function secondsStamp(now: Date): string {
  return now.toISOString().slice(0, 19).replaceAll(":", "-");
}

// "Farm Bot 1" → "Farm-Bot-1-logs-2026-01-02T03-04-05.txt"
export function deviceLogFileName(deviceName: string, now: Date): string {
  return `${deviceName.replace(/\s+/g, "-")}-logs-${secondsStamp(now)}.txt`;
}

// "macro-logs-7-2026-01-02T03:04:05.678Z.txt"
export function pcLogFileName(macroId: number | string, now: Date): string {
  return `macro-logs-${macroId}-${now.toISOString()}.txt`;
}

// The level tabs and the levels they show; entries of other levels appear
// only under "All".
export const LOG_TABS = [
  { value: "all", label: "All", level: null },
  { value: "errors", label: "Errors", level: "ERROR" },
  { value: "warnings", label: "Warnings", level: "WARN" },
  { value: "info", label: "Info", level: "INFO" },
  { value: "debug", label: "Debug", level: "DEBUG" },
  { value: "user", label: "User", level: "USER" },
] as const;
export type LogTab = (typeof LOG_TABS)[number]["value"];

export function filterLogs(entries: readonly LogEntry[], tab: LogTab, search: string): LogEntry[] {
  const level = LOG_TABS.find((t) => t.value === tab)?.level ?? null;
  const needle = search.trim().toLowerCase();
  return entries.filter(
    (e) => (level === null || e.level === level) && (needle === "" || e.message.toLowerCase().includes(needle)),
  );
}

// ---- run counts ----

// Empty, invalid or below 1 becomes 1; a fraction is cut to its whole part.
export function normaliseRunCount(value: string | number | null | undefined): number {
  const n = typeof value === "number" ? value : Number.parseInt(String(value ?? "").trim(), 10);
  if (!Number.isFinite(n) || n < 1) return 1;
  return Math.floor(n);
}

// "Start", or "Start (x3)" when the count exceeds 1.
export function startLabel(runCount: number): string {
  return runCount > 1 ? `Start (x${runCount})` : "Start";
}

// ---- statuses ----

export const STATUS_LABELS: Record<RunStatus, string> = {
  stopped: "Stopped",
  running: "Running",
  downloading_assets: "Downloading Assets",
  connecting: "Connecting",
  starting: "Starting",
  stopping: "Stopping",
  error: "Error",
};

export function isRunStatus(text: unknown): text is RunStatus {
  return typeof text === "string" && Object.hasOwn(STATUS_LABELS, text);
}

export function statusLabel(status: string): string {
  return isRunStatus(status) ? STATUS_LABELS[status] : status;
}

// A device is active unless it is stopped or has failed.
export function isActive(status: string): boolean {
  return status !== "stopped" && status !== "error";
}

// ---- ports ----

export const MIN_PORT = 1024;
export const MAX_PORT = 65535;

// The message a port gets, or null when it may be used. `ownId` is the
// device under edit, whose own port stays allowed.
export function portError(
  port: number,
  devices: readonly Pick<EmulatorDevice, "id" | "port">[],
  ownId?: number,
): string | null {
  if (!Number.isFinite(port) || !Number.isInteger(port)) return "Port must be >= 1024";
  if (port < MIN_PORT) return "Port must be >= 1024";
  if (port > MAX_PORT) return "Port must be <= 65535";
  if (devices.some((d) => d.port === port && d.id !== ownId)) return "Port is already in use";
  return null;
}

export interface PortChoice {
  port: number;
  label: string;
  inUse: boolean;
}

// The scanned ports in ascending order as "port - type"; ports of the
// group's other devices marked " (in use)". The device under edit keeps its
// own port choosable.
export function portChoices(
  table: Record<string, string> | null | undefined,
  devices: readonly Pick<EmulatorDevice, "id" | "port">[],
  ownId?: number,
): PortChoice[] {
  const out: PortChoice[] = [];
  for (const [key, type] of Object.entries(table ?? {})) {
    const port = Number(key);
    if (!Number.isInteger(port) || port <= 0) continue;
    const inUse = devices.some((d) => d.port === port && d.id !== ownId);
    out.push({ port, inUse, label: `${port} - ${type}${inUse ? " (in use)" : ""}` });
  }
  return out.sort((a, b) => a.port - b.port);
}

// The add and edit dialogs' fields: the name, the picker's choice, the
// port (a custom field may hold anything, even nothing) and the macro.
export function deviceSchema(devices: readonly Pick<EmulatorDevice, "id" | "port">[], ownId?: number) {
  return z.object({
    name: z.string().trim().min(1, "Name is required").max(50, "Name must be less than 50 characters"),
    choice: z.string(),
    port: z.custom<number>().superRefine((port, ctx) => {
      const message = portError(typeof port === "number" ? port : Number.NaN, devices, ownId);
      if (message) ctx.addIssue({ code: "custom", message });
    }),
    macro: z.string(),
  });
}

// ---- device list ----

export const STATUS_FILTERS = [
  { value: "all", label: "All Status" },
  { value: "running", label: "Running" },
  { value: "stopped", label: "Stopped" },
  { value: "starting", label: "Starting" },
  { value: "stopping", label: "Stopping" },
  { value: "error", label: "Error" },
];

// Matches the name ignoring case, or the port's digits.
export function matchesDevice(device: { name: string; port: number; status: string }, search: string, status: string): boolean {
  if (status !== "all" && device.status !== status) return false;
  const needle = search.trim();
  if (needle === "") return true;
  return device.name.toLowerCase().includes(needle.toLowerCase()) || String(device.port).includes(needle);
}

// ---- group list ----

export const GROUP_PAGE_SIZE = 9;

export const GROUP_SORTS = [
  { value: "-created_at", label: "Newest" },
  { value: "created_at", label: "Oldest" },
  { value: "name", label: "Name (A-Z)" },
  { value: "-name", label: "Name (Z-A)" },
  { value: "-devices_count", label: "Device Count (High to Low)" },
  { value: "devices_count", label: "Device Count (Low to High)" },
];

export const GROUP_FILTERS = [
  { value: "all", label: "All Groups" },
  { value: "with-devices", label: "Contain Devices" },
  { value: "empty", label: "Empty Groups" },
];

// "Jan 2, 2026"; a date that cannot be read stays as it came.
export function shortDate(text: string): string {
  const t = Date.parse(text);
  if (Number.isNaN(t)) return text;
  return new Date(t).toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
}

// "3 Devices", or "1/3 Devices" while one of them runs.
export function deviceCountText(count: number, running: number): string {
  return running > 0 ? `${running}/${count} Devices` : `${count} Devices`;
}

// ---- group operations ----

export function percentText(progress: number): string {
  return `${Math.round(progress)}%`;
}

// Lines that tell of a failure.
export function isErrorLine(line: string): boolean {
  const l = line.toLowerCase();
  return l.includes("failed") || l.includes("error");
}

export function failedLineCount(lines: readonly string[]): number {
  return lines.filter((l) => l.toLowerCase().includes("failed")).length;
}

// The last event of a group operation: the program sends it with device 0
// once every device has been handled. (The last device's own event already
// reaches 100 percent before that device is started.)
export function isFinalProgress(p: BulkProgressPayload): boolean {
  return p.isComplete && p.deviceId === 0;
}

// A group operation's call fails with this text only after it has handled
// every device and sent its final event; any other failure ended it early,
// without that event.
export function failedAfterFinalEvent(errorText: string): boolean {
  return /^encountered \d+ errors during bulk (start|stop)$/.test(errorText);
}

// ---- event payloads ----

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function logEntryOf(v: unknown): LogEntry | null {
  if (!isObject(v)) return null;
  return {
    timestamp: typeof v.timestamp === "string" ? v.timestamp : "",
    level: typeof v.level === "string" ? v.level : "",
    message: typeof v.message === "string" ? v.message : String(v.message ?? ""),
    metadata: isObject(v.metadata) ? (v.metadata as LogEntry["metadata"]) : null,
  };
}

function deviceStatusOf(v: unknown): DeviceStatusPayload | null {
  if (!isObject(v) || typeof v.status !== "string") return null;
  const logs = Array.isArray(v.logs) ? v.logs.map(logEntryOf).filter((e): e is LogEntry => e !== null) : null;
  return {
    status: v.status,
    logs,
    macroId: typeof v.macroId === "number" ? v.macroId : 0,
    error: typeof v.error === "string" ? v.error : null,
  };
}

// A status map as the program sends it; anything else reads as empty.
export function statusMapOf(payload: unknown): StatusMap {
  const out: StatusMap = {};
  if (!isObject(payload)) return out;
  for (const [group, devices] of Object.entries(payload)) {
    if (!isObject(devices)) continue;
    const entries: Record<string, DeviceStatusPayload> = {};
    for (const [device, entry] of Object.entries(devices)) {
      const parsed = deviceStatusOf(entry);
      if (parsed) entries[device] = parsed;
    }
    out[group] = entries;
  }
  return out;
}

export function bulkProgressOf(payload: unknown): BulkProgressPayload | null {
  if (!isObject(payload)) return null;
  if (payload.operation !== "start" && payload.operation !== "stop") return null;
  const progress = typeof payload.progress === "number" ? payload.progress : 0;
  return {
    operation: payload.operation,
    progress,
    message: typeof payload.message === "string" ? payload.message : "",
    deviceId: typeof payload.deviceId === "number" ? payload.deviceId : 0,
    isComplete: payload.isComplete === true,
    groupID: typeof payload.groupID === "number" ? payload.groupID : 0,
  };
}

export function bulkErrorOf(payload: unknown): BulkErrorPayload | null {
  if (!isObject(payload)) return null;
  if (payload.operation !== "start" && payload.operation !== "stop") return null;
  return {
    operation: payload.operation,
    message: typeof payload.message === "string" ? payload.message : "",
    deviceId: typeof payload.deviceId === "number" ? payload.deviceId : 0,
    groupID: typeof payload.groupID === "number" ? payload.groupID : 0,
  };
}

// ---- device view ----

export interface DeviceView {
  id: number;
  name: string;
  port: number;
  macroId: number;
  groupId: number;
  runCount: number;
  macro: { id: number; name: string } | null;
  logs: LogEntry[];
  status: string;
}

export function deviceViewOf(d: EmulatorDevice, groupId: number): DeviceView {
  return {
    id: d.id,
    name: d.name,
    port: d.port,
    macroId: d.macro_id ?? 0,
    groupId: d.group_id ?? groupId,
    runCount: normaliseRunCount(d.run_count),
    macro: d.macro ? { id: d.macro.id, name: d.macro.name } : null,
    logs: [],
    status: "stopped",
  };
}

// One group's entry of a status map applied to its devices. `replaceLogs`:
// the entry holds every entry of the run's log (a status read), not only
// the new ones (an event).
export function applyGroupStatus(
  devices: readonly DeviceView[],
  entries: Record<string, DeviceStatusPayload> | undefined,
  replaceLogs: boolean,
): DeviceView[] {
  if (!entries) return [...devices];
  return devices.map((d) => {
    const e = entries[String(d.id)];
    if (!e) return d;
    const logs = replaceLogs ? appendCapped([], e.logs, DEVICE_LOG_CAP) : appendCapped(d.logs, e.logs, DEVICE_LOG_CAP);
    const next: DeviceView = { ...d, status: e.status, logs };
    if (e.status === "running" && e.macroId > 0) next.macroId = e.macroId;
    return next;
  });
}
