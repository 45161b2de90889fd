// PC Mode: runs a desktop macro on one display of this computer, as device 0
// of group 0, with its live status and log.
import { useEffect, useRef, useState } from "react";
import { listMacrosFor, MacroExecutionService, type Monitor, TranslatedMacros } from "@/api/groups";
import type { Macro } from "@/api/models";
import { errorText } from "@/api/services";
import { EventsOff, EventsOn } from "@/bridge";
import { appendCapped, formatLogLine, isActive, PC_LOG_CAP, pcLogFileName, statusMapOf } from "@/pages/groups/logic";
import { ChoiceSelect, downloadText } from "@/pages/groups/parts";
import { notify } from "@/ui/toast";

export const IDENTIFY_MS = 1000;
// The view follows the newest line while scrolled to within this of the end.
export const FOLLOW_SLACK_PX = 50;

export function screenLabel(m: Monitor): string {
  return `${m.Desc} (${m.Width}x${m.Height})`;
}

export function PcModePage() {
  const [macros, setMacros] = useState<Macro[]>([]);
  const [screens, setScreens] = useState<Monitor[]>([]);
  const [macroId, setMacroId] = useState("");
  const [screen, setScreen] = useState("");
  const [status, setStatus] = useState("stopped");
  const [lines, setLines] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const [identifying, setIdentifying] = useState(false);
  const listRef = useRef<HTMLOListElement>(null);
  const hovered = useRef(false);
  const nearEnd = useRef(true);
  const active = isActive(status);

  useEffect(() => {
    let live = true;
    listMacrosFor("desktop").then(
      (list) => live && setMacros(list),
      (e: unknown) => {
        console.error("ListMacros:", errorText(e));
        notify.error("Failed to fetch macros");
      },
    );
    MacroExecutionService.GetCurrentGroupStatus(0).then(
      (map) => {
        const entry = statusMapOf(map)["0"]?.["0"];
        if (!live || !entry) return;
        setStatus(entry.status);
        setLines((l) => appendCapped(l, (entry.logs ?? []).map(formatLogLine), PC_LOG_CAP));
        if (entry.macroId > 0) setMacroId(String(entry.macroId));
      },
      (e: unknown) => console.error("GetCurrentGroupStatus:", errorText(e)),
    );
    MacroExecutionService.ListAvailableDesktopScreens().then(
      (list) => live && setScreens(list ?? []),
      (e: unknown) => {
        console.error("ListAvailableDesktopScreens:", errorText(e));
        notify.error("Failed to fetch available screens");
      },
    );
    EventsOn("macro:status-update", (payload) => {
      const entry = statusMapOf(payload)["0"]?.["0"];
      if (!entry) return;
      setStatus(entry.status);
      setLines((l) => appendCapped(l, (entry.logs ?? []).map(formatLogLine), PC_LOG_CAP));
      if (entry.macroId > 0) setMacroId(String(entry.macroId));
    });
    return () => {
      live = false;
      EventsOff("macro:status-update");
    };
  }, []);

  useEffect(() => {
    const list = listRef.current;
    if (list && nearEnd.current && !hovered.current) list.scrollTop = list.scrollHeight;
  }, [lines]);

  async function identify() {
    if (screen === "") {
      notify.error("Please select a screen first");
      return;
    }
    setIdentifying(true);
    try {
      await MacroExecutionService.IdentifyDesktopScreen(Number(screen), IDENTIFY_MS);
      notify.success("Screen identified");
    } catch (e) {
      console.error("IdentifyDesktopScreen:", errorText(e));
      notify.error("Failed to identify screen");
    } finally {
      setIdentifying(false);
    }
  }

  async function start() {
    if (macroId === "") {
      notify.error("Please select a macro first");
      return;
    }
    if (screen === "") {
      notify.error("Please select a screen first");
      return;
    }
    setBusy(true);
    try {
      const id = Number(macroId);
      const text = JSON.stringify(await TranslatedMacros.GetTranslatedMacro(id));
      setStatus("starting");
      setLines([]);
      await MacroExecutionService.StartDesktopDevice(text, id, Number(screen));
      notify.success("Macro started successfully");
    } catch (e) {
      console.error("StartDesktopDevice:", errorText(e));
      notify.error("Failed to start macro");
      setStatus("error");
    } finally {
      setBusy(false);
    }
  }

  async function stop() {
    setBusy(true);
    setStatus("stopping");
    try {
      await MacroExecutionService.StopDevice(0);
      notify.success("Macro stopped successfully");
    } catch (e) {
      console.error("StopDevice:", errorText(e));
      notify.error("Failed to stop macro");
    } finally {
      setBusy(false);
    }
  }

  function save() {
    const ok = downloadText(pcLogFileName(macroId, new Date()), lines.join("\n"));
    if (ok) notify.success("Logs downloaded successfully");
    else notify.error("Failed to download logs");
  }

  return (
    <div className="page">
      <section className="card pc-card" aria-label="PC Mode">
        <h1>PC Mode</h1>
        <div className="pc-choices">
          <div className="field">
            <label className="field-label" htmlFor="pc-macro">
              Select Macro
            </label>
            <ChoiceSelect
              id="pc-macro"
              label="Select Macro"
              placeholder="Choose a macro to execute"
              value={macroId}
              onValueChange={setMacroId}
              disabled={active}
              choices={macros.map((m) => ({ value: String(m.id), label: m.name }))}
            />
          </div>
          <div className="field">
            <label className="field-label" htmlFor="pc-screen">
              Select Screen
            </label>
            <div className="row">
              <ChoiceSelect
                id="pc-screen"
                label="Select Screen"
                placeholder="Choose a screen"
                value={screen}
                onValueChange={setScreen}
                disabled={active}
                choices={screens.map((m) => ({ value: String(m.Index), label: screenLabel(m) }))}
              />
              <button type="button" className="button secondary" disabled={identifying} onClick={() => void identify()}>
                Identify
              </button>
            </div>
          </div>
        </div>
        <div className="row">
          {active ? (
            <button type="button" className="button danger" disabled={busy} onClick={() => void stop()}>
              Stop
            </button>
          ) : (
            <button type="button" className="button" disabled={busy} onClick={() => void start()}>
              Start
            </button>
          )}
          {lines.length > 0 ? (
            <button type="button" className="button secondary" onClick={save}>
              Download Logs
            </button>
          ) : null}
          <p className="pc-status" role="status">
            Status: <strong data-status={status}>{status}</strong>
          </p>
        </div>
        {status === "error" ? (
          <p className="error-message" role="alert">
            An error occurred while executing the macro. Please check the logs for details.
          </p>
        ) : null}
        <h2>Execution Logs</h2>
        <ol
          ref={listRef}
          className="log-list pc-log"
          aria-label="Execution Logs"
          onPointerEnter={() => (hovered.current = true)}
          onPointerLeave={() => (hovered.current = false)}
          onScroll={(e) => {
            const el = e.currentTarget;
            nearEnd.current = el.scrollHeight - el.scrollTop - el.clientHeight <= FOLLOW_SLACK_PX;
          }}
        >
          {lines.length === 0 ? (
            <li className="muted">Waiting for macro execution...</li>
          ) : (
            lines.map((line, i) => (
              <li key={i} className="log-line">
                {line}
              </li>
            ))
          )}
        </ol>
      </section>
    </div>
  );
}
