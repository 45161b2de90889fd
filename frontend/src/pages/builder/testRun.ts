// What the test panel shows, decided apart from the panel: the emulator
// list, the run state and the log view's filters and counts.
import type { LogEntry, PortTable } from "@/api/editor";
import type { Option } from "@/ui/primitives";

// A test counts as running in these states.
export const RUNNING_STATUSES: ReadonlySet<string> = new Set(["running", "starting", "connecting", "downloading_assets"]);

// The found emulators, by port number.
export function portOptions(table: PortTable | null | undefined): Option[] {
  return Object.entries(table ?? {})
    .filter(([port]) => /^[0-9]+$/.test(port))
    .sort(([a], [b]) => Number(a) - Number(b))
    .map(([port, kind]) => ({ value: port, label: `Port ${port} (${kind})` }));
}

export function scanSummary(scanning: boolean, count: number): string {
  if (scanning) return "Scanning for emulators...";
  if (count === 0) return "No emulators detected";
  return `${count} ${count === 1 ? "emulator" : "emulators"} detected`;
}

export const LEVEL_FILTERS = ["All", "Error", "Warn", "Info", "Debug", "User"] as const;
export type LevelFilter = (typeof LEVEL_FILTERS)[number];

export interface LogFilters {
  search: string;
  level: LevelFilter;
  // Only ERROR and USER entries.
  important: boolean;
}

const level = (e: LogEntry) => (e.level ?? "").toUpperCase();

function levelMatches(entry: LogEntry, filter: LevelFilter): boolean {
  const l = level(entry);
  switch (filter) {
    case "All":
      return true;
    case "Warn":
      return l === "WARN" || l === "WARNING";
    default:
      return l === filter.toUpperCase();
  }
}

export function filtersActive(f: LogFilters): boolean {
  return f.search !== "" || f.level !== "All" || f.important;
}

export function filterLogs(entries: readonly LogEntry[], f: LogFilters): LogEntry[] {
  const needle = f.search.toLowerCase();
  return entries.filter(
    (e) =>
      levelMatches(e, f.level) &&
      (!f.important || level(e) === "ERROR" || level(e) === "USER") &&
      (needle === "" || (e.message ?? "").toLowerCase().includes(needle)),
  );
}

export function logCounts(entries: readonly LogEntry[]): { errors: number; warns: number; user: number } {
  let errors = 0;
  let warns = 0;
  let user = 0;
  for (const e of entries) {
    const l = level(e);
    if (l === "ERROR") errors++;
    else if (l === "WARN" || l === "WARNING") warns++;
    else if (l === "USER") user++;
  }
  return { errors, warns, user };
}

// The colour class of a level.
export function levelClass(entryLevel: string): string {
  switch ((entryLevel ?? "").toUpperCase()) {
    case "ERROR":
      return "log-error";
    case "WARN":
    case "WARNING":
      return "log-warn";
    case "INFO":
      return "log-info";
    case "DEBUG":
      return "log-debug";
    case "USER":
      return "log-user";
    default:
      return "log-other";
  }
}

// An entry's time of day, as the window's clock shows it; empty when the
// time cannot be read.
export function timeOfDay(timestamp: string): string {
  const t = new Date(timestamp);
  if (Number.isNaN(t.getTime())) return "";
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(t.getHours())}:${two(t.getMinutes())}:${two(t.getSeconds())}`;
}
