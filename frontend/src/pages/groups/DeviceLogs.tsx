// A device's log on its card: level tabs, search, follow and time switches,
// clearing and the download as a text file.
import { Tabs as T } from "radix-ui";
import { useEffect, useId, useMemo, useRef, useState } from "react";
import type { LogEntry } from "@/api/groups";
import { errorText } from "@/api/services";
import { Switch } from "@/ui/primitives";
import { notify } from "@/ui/toast";
import { deviceLogFileName, filterLogs, isoTime, LOG_TABS, logFileText, type LogTab } from "./logic";
import { downloadText, LevelMark } from "./parts";

export function DeviceLogs(props: { deviceName: string; logs: LogEntry[]; onClear: () => Promise<void> }) {
  const id = useId();
  const [shown, setShown] = useState(false);
  const [tab, setTab] = useState<LogTab>("all");
  const [search, setSearch] = useState("");
  const [follow, setFollow] = useState(true);
  const [showTime, setShowTime] = useState(false);
  const [clearing, setClearing] = useState(false);
  const hovered = useRef(false);
  const listRef = useRef<HTMLOListElement>(null);
  const visible = useMemo(() => filterLogs(props.logs, tab, search), [props.logs, tab, search]);

  useEffect(() => {
    const list = listRef.current;
    if (!shown || !follow || hovered.current || !list) return;
    list.scrollTop = list.scrollHeight;
  }, [visible, shown, follow]);

  async function clear() {
    setClearing(true);
    try {
      await props.onClear();
      notify.success("Logs cleared");
    } catch (e) {
      notify.error(errorText(e));
    } finally {
      setClearing(false);
    }
  }

  function save() {
    const ok = downloadText(deviceLogFileName(props.deviceName, new Date()), logFileText(props.logs));
    if (ok) notify.success("Logs downloaded successfully");
    else notify.error("Failed to download logs");
  }

  return (
    <section className="device-logs" aria-label={`Device Logs of ${props.deviceName}`}>
      <div className="device-logs-head">
        <h4>
          Device Logs <span className="muted">{props.logs.length} entries</span>
        </h4>
        <div className="row">
          {shown && props.logs.length > 0 ? (
            <>
              <button type="button" className="button secondary small" disabled={clearing} onClick={() => void clear()}>
                Clear
              </button>
              <button type="button" className="button secondary small" onClick={save}>
                Save
              </button>
            </>
          ) : null}
          <button type="button" className="button secondary small" onClick={() => setShown((s) => !s)}>
            {shown ? "Hide Logs" : "Show Logs"}
          </button>
        </div>
      </div>
      {shown ? (
        <>
          <div className="device-logs-tools">
            <input
              className="input search"
              type="search"
              placeholder="Search logs..."
              aria-label="Search logs..."
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
            <Switch id={`${id}-follow`} label="Follow" checked={follow} onCheckedChange={setFollow} />
            <Switch id={`${id}-time`} label="Time" checked={showTime} onCheckedChange={setShowTime} />
          </div>
          <T.Root value={tab} onValueChange={(v) => setTab(v as LogTab)}>
            <T.List className="tabs-list" aria-label="Log levels">
              {LOG_TABS.map((t) => (
                <T.Trigger key={t.value} value={t.value} className="tabs-trigger">
                  {t.label}
                </T.Trigger>
              ))}
            </T.List>
          </T.Root>
          <ol
            ref={listRef}
            className="log-list"
            aria-label="Log lines"
            onPointerEnter={() => (hovered.current = true)}
            onPointerLeave={() => (hovered.current = false)}
          >
            {visible.map((e, i) => (
              <li key={i} className={`log-line log-${e.level.toLowerCase()}`}>
                <LevelMark level={e.level} />
                {showTime ? <time className="log-time">{isoTime(e.timestamp)}</time> : null}
                <span className="log-message">{e.message}</span>
              </li>
            ))}
          </ol>
        </>
      ) : null}
    </section>
  );
}
