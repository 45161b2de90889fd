// One group of the group list: its devices and how many of them run, and
// starting or stopping all of them with a progress line.
import { useCallback, useEffect, useRef, useState } from "react";
import { Link } from "react-router";
import {
  MacroExecutionService,
  type EmulatorGroup,
} from "@/api/groups";
import { errorText } from "@/api/services";
import { EventsOn } from "@/bridge";
import { DotsIcon } from "@/ui/icons";
import { Menu, Tip } from "@/ui/primitives";
import { notify } from "@/ui/toast";
import {
  bulkErrorOf,
  bulkProgressOf,
  deviceCountText,
  failedAfterFinalEvent,
  isFinalProgress,
  percentText,
  shortDate,
} from "./logic";

// The card resets this long after its operation's final event.
export const CARD_RESET_MS = 1000;

interface Progress {
  operation: "start" | "stop";
  text: string;
  failed: boolean;
}

function useRunningCount(groupId: number) {
  const [running, setRunning] = useState(0);
  const read = useCallback(() => {
    MacroExecutionService.CountRunningDevicesInGroup(groupId).then(
      (n) => setRunning(typeof n === "number" ? n : 0),
      (e: unknown) => console.error("CountRunningDevicesInGroup:", errorText(e)),
    );
  }, [groupId]);
  useEffect(() => {
    read();
    return EventsOn("macro:status-update", read);
  }, [read]);
  return { running, read };
}

export function GroupCard(props: { group: EmulatorGroup; onEdit: () => void; onDelete: () => void }) {
  const g = props.group;
  const count = g.no_of_devices ?? g.devices?.length ?? 0;
  const { running, read } = useRunningCount(g.id);
  const [busy, setBusy] = useState<"start" | "stop" | null>(null);
  const [progress, setProgress] = useState<Progress | null>(null);
  const progressRef = useRef<Progress | null>(null);
  const resetTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const show = useCallback((p: Progress | null) => {
    progressRef.current = p;
    setProgress(p);
  }, []);

  useEffect(() => {
    const offProgress = EventsOn("bulk:progress-update", (payload) => {
      const p = bulkProgressOf(payload);
      const current = progressRef.current;
      if (!p || !current || p.groupID !== g.id || p.operation !== current.operation) return;
      if (!current.failed) show({ ...current, text: `${p.message} ${percentText(p.progress)}` });
      if (isFinalProgress(p)) {
        clearTimeout(resetTimer.current);
        resetTimer.current = setTimeout(() => {
          show(null);
          setBusy(null);
          read();
        }, CARD_RESET_MS);
      }
    });
    const offError = EventsOn("bulk:operation-error", (payload) => {
      const e = bulkErrorOf(payload);
      const current = progressRef.current;
      if (!e || !current || e.groupID !== g.id || e.operation !== current.operation) return;
      show({ ...current, text: e.message || "An error occurred", failed: true });
      notify.error(e.message || "Operation failed");
    });
    return () => {
      offProgress();
      offError();
      clearTimeout(resetTimer.current);
    };
  }, [g.id, read, show]);

  async function runAll(operation: "start" | "stop") {
    setBusy(operation);
    show({
      operation,
      text: operation === "start" ? "Preparing to start devices..." : "Preparing to stop devices...",
      failed: false,
    });
    try {
      if (operation === "start") await MacroExecutionService.StartAllDevicesInGroup(g.id);
      else await MacroExecutionService.StopAllDevicesInGroup(g.id);
    } catch (e) {
      console.error("group operation:", errorText(e));
      notify.error(operation === "start" ? "Failed to start devices" : "Failed to stop devices");
      // Without its final event the card would wait for ever.
      if (!failedAfterFinalEvent(errorText(e))) {
        show(null);
        setBusy(null);
        read();
      }
    }
  }

  const startDisabled = busy !== null || count === 0 || running >= count;
  const stopDisabled = busy !== null || running === 0;

  return (
    <li className="card group-card" aria-label={g.name}>
      <div className="card-picture group-picture" aria-hidden="true" />
      <div className="card-title-row">
        <h3>{g.name}</h3>
        <div className="card-menu">
          <Menu
            label={`Actions for ${g.name}`}
            trigger={<DotsIcon />}
            items={[
              { label: "Edit Group", onSelect: props.onEdit },
              { label: "Delete Group", onSelect: props.onDelete },
            ]}
          />
        </div>
      </div>
      <p className="badge device-count">{deviceCountText(count, running)}</p>
      <p className="muted clamp">{g.description || "No description provided."}</p>
      <Tip text={`Updated: ${shortDate(g.updated_at)}`}>
        <time className="muted small-text" dateTime={g.created_at} tabIndex={0}>
          {shortDate(g.created_at)}
        </time>
      </Tip>
      {progress ? (
        <p className={progress.failed ? "group-progress group-progress-failed" : "group-progress"} role="status">
          {progress.text}
        </p>
      ) : null}
      <div className="group-actions">
        <Link className="button secondary small" to={`/device-groups/${g.id}`}>
          View Devices
        </Link>
        <button type="button" className="button small" disabled={startDisabled} onClick={() => void runAll("start")}>
          {busy === "start" ? "Starting..." : "Start All"}
        </button>
        <button type="button" className="button danger small" disabled={stopDisabled} onClick={() => void runAll("stop")}>
          {busy === "stop" ? "Stopping..." : "Stop All"}
        </button>
      </div>
    </li>
  );
}
