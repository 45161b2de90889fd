// The test panel: runs the saved macro once on a local emulator as device 0
// of group 0 and shows its log lines live.
import { useEffect, useMemo, useRef, useState } from "react";
import { MacroEditor, PortScanner, TestRunner, type LogEntry, type PortTable, type StatusMap } from "@/api/editor";
import { EventsOn } from "@/bridge";
import { notify } from "@/ui/toast";
import { Select, Switch } from "@/ui/primitives";
import {
  LEVEL_FILTERS,
  RUNNING_STATUSES,
  filterLogs,
  filtersActive,
  levelClass,
  logCounts,
  portOptions,
  scanSummary,
  timeOfDay,
  type LevelFilter,
} from "./testRun";

const STATUS_UPDATE = "macro:status-update";

function LevelIcon({ level }: { level: string }) {
  const l = level.toUpperCase();
  const d =
    l === "ERROR"
      ? "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18M9 9l6 6M15 9l-6 6"
      : l === "WARN" || l === "WARNING"
        ? "M12 3l10 18H2zM12 10v4M12 17v1"
        : l === "USER"
          ? "M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8M4 21c1-4 4-6 8-6s7 2 8 6"
          : l === "DEBUG"
            ? "M8 8h8v10H8zM12 4v4M4 12h4M16 12h4"
            : "M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18M12 11v6M12 7v1";
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" aria-label={l || "LOG"} role="img" className="log-icon">
      <path d={d} fill="none" stroke="currentColor" strokeWidth="2" />
    </svg>
  );
}

function TestLogs({ entries, onClear }: { entries: LogEntry[]; onClear: () => void }) {
  const [search, setSearch] = useState("");
  const [level, setLevel] = useState<LevelFilter>("All");
  const [follow, setFollow] = useState(true);
  const [showTime, setShowTime] = useState(false);
  const [important, setImportant] = useState(false);
  const filters = { search, level, important };
  const shown = useMemo(() => filterLogs(entries, { search, level, important }), [entries, search, level, important]);
  const counts = useMemo(() => logCounts(entries), [entries]);
  const listRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const list = listRef.current;
    if (follow && list) list.scrollTop = list.scrollHeight;
  }, [follow, shown.length]);

  return (
    <section className="test-logs" aria-label="Test Logs">
      <h4 className="test-logs-title">Test Logs</h4>
      <div className="row test-logs-tools">
        <input
          className="input"
          type="search"
          placeholder="Search logs..."
          aria-label="Search logs"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <Select
          label="Log level"
          value={level}
          onValueChange={(v) => setLevel(v as LevelFilter)}
          options={LEVEL_FILTERS.map((l) => ({ value: l, label: l }))}
        />
        <button type="button" className="icon-button" aria-label="Clear logs" title="Clear logs" onClick={onClear}>
          <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true">
            <path d="M5 7h14M10 7V4h4v3M7 7l1 13h8l1-13" fill="none" stroke="currentColor" strokeWidth="2" />
          </svg>
        </button>
      </div>
      <div className="row test-logs-switches">
        <Switch id="logs-follow" label="Follow" checked={follow} onCheckedChange={setFollow} />
        <Switch id="logs-time" label="Time" checked={showTime} onCheckedChange={setShowTime} />
        <Switch id="logs-important" label="Important" checked={important} onCheckedChange={setImportant} />
      </div>
      <div className="test-logs-list" ref={listRef} role="log" aria-label="Test log entries">
        {shown.length === 0 ? (
          <p className="muted test-logs-empty">{filtersActive(filters) ? "No logs matching filters." : "Waiting for test logs..."}</p>
        ) : (
          shown.map((e, i) => (
            <div key={i} className={`log-line ${levelClass(e.level)}`}>
              <LevelIcon level={e.level ?? ""} />
              {showTime ? <span className="log-time">{timeOfDay(e.timestamp)}</span> : null}
              <span className="log-message">{e.message}</span>
            </div>
          ))
        )}
      </div>
      <footer className="test-logs-footer small muted">
        <span>
          {shown.length} / {entries.length} entries
        </span>
        <span>{counts.errors} errors</span>
        <span>{counts.warns} warns</span>
        <span>{counts.user} user</span>
      </footer>
    </section>
  );
}

export function TestPanel(props: { macroId: number; hidden: boolean; onMinimize: () => void; onClose: () => void }) {
  const [ports, setPorts] = useState<PortTable>({});
  const [scanning, setScanning] = useState(false);
  const [port, setPort] = useState("");
  const [running, setRunning] = useState(false);
  const [logs, setLogs] = useState<LogEntry[]>([]);
  const options = portOptions(ports);

  const scan = async () => {
    setScanning(true);
    try {
      await PortScanner.ScanPorts();
      const found = (await PortScanner.GetPorts()) ?? {};
      setPorts(found);
      setPort((p) => (p in found ? p : ""));
    } catch {
      notify.error("Failed to scan emulator ports");
    } finally {
      setScanning(false);
    }
  };

  useEffect(() => {
    void scan();
  }, []);

  // Status updates are followed only while the panel is shown.
  useEffect(() => {
    if (props.hidden) return;
    return EventsOn(STATUS_UPDATE, (payload) => {
      const entry = (payload as StatusMap | null)?.["0"]?.["0"];
      if (!entry) return;
      setRunning(RUNNING_STATUSES.has(entry.status));
      const fresh = entry.logs;
      if (fresh && fresh.length > 0) setLogs((l) => [...l, ...fresh]);
    });
  }, [props.hidden]);

  const start = async () => {
    if (!port) return;
    // A test left over from before is stopped first; there may be none.
    await TestRunner.StopDevice(0).catch(() => undefined);
    setRunning(true);
    try {
      const translated = await MacroEditor.GetTranslatedMacro(props.macroId);
      await TestRunner.StartEmulatorDevice(0, 0, Number(port), JSON.stringify(translated), props.macroId, 1, true);
    } catch {
      notify.error("Failed to start test");
      setRunning(false);
    }
  };

  const stop = async () => {
    await TestRunner.StopDevice(0).catch((e: unknown) => console.warn("StopDevice:", e));
    setRunning(false);
  };

  const close = () => {
    if (running) void TestRunner.StopDevice(0).catch(() => undefined);
    props.onClose();
  };

  const busy = scanning || running;
  return (
    <section className="test-panel" aria-label="Test Macro" hidden={props.hidden}>
      <header className="test-panel-head">
        <h3>Test Macro</h3>
        {running ? <span className="badge running">Running</span> : null}
        <span className="spacer" />
        <button type="button" className="icon-button" aria-label="Minimize panel" title="Minimize panel" onClick={props.onMinimize}>
          –
        </button>
        <button type="button" className="icon-button" aria-label="Close panel" title="Close panel" onClick={close}>
          ×
        </button>
      </header>
      <div className="test-panel-body">
        <label className="field-label" htmlFor="test-port">
          Emulator Port
        </label>
        <div className="row">
          <Select
            id="test-port"
            label="Emulator Port"
            placeholder="Select emulator port"
            value={port}
            onValueChange={setPort}
            options={options}
            disabled={busy}
          />
          <button
            type="button"
            className="icon-button"
            aria-label="Refresh emulator ports"
            title="Refresh emulator ports"
            disabled={busy}
            onClick={() => void scan()}
          >
            ⟳
          </button>
        </div>
        <p className="small muted">{scanSummary(scanning, options.length)}</p>
        {running ? (
          <button type="button" className="button danger" onClick={() => void stop()}>
            Stop Test
          </button>
        ) : (
          <button type="button" className="button" disabled={!port} onClick={() => void start()}>
            Start Test
          </button>
        )}
        <TestLogs entries={logs} onClear={() => setLogs([])} />
      </div>
    </section>
  );
}
