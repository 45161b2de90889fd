// One device of the group page: its port and status, the macro and run
// count it runs (saved on the server), start, stop, edit, delete and its log.
import { useState } from "react";
import { EmulatorGroupService } from "@/api/groups";
import type { Macro } from "@/api/models";
import { errorText } from "@/api/services";
import { Field } from "@/ui/primitives";
import { notify } from "@/ui/toast";
import { DeviceLogs } from "./DeviceLogs";
import { type DeviceView, isActive, normaliseRunCount, startLabel } from "./logic";
import { ChoiceSelect, StatusBadge } from "./parts";

const NO_MACRO = "none";

export interface DeviceCardProps {
  device: DeviceView;
  macros: Macro[];
  onSaved: (id: number, change: { macroId?: number; runCount: number; macro?: { id: number; name: string } | null }) => void;
  onStart: (id: number) => Promise<void>;
  onStop: (id: number) => Promise<void>;
  onEdit: (id: number) => void;
  onDelete: (id: number) => void;
  onClearLogs: (id: number) => Promise<void>;
}

export function DeviceCard(props: DeviceCardProps) {
  const d = props.device;
  // Unsaved choices; null while the card shows what is saved.
  const [draftMacro, setDraftMacro] = useState<string | null>(null);
  const [draftCount, setDraftCount] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [saving, setSaving] = useState(false);
  const active = isActive(d.status);

  const savedMacro = d.macroId > 0 ? String(d.macroId) : NO_MACRO;
  const macroValue = draftMacro ?? savedMacro;
  const countText = draftCount ?? String(d.runCount);
  const runCount = normaliseRunCount(countText);
  const dirty = (draftMacro !== null && draftMacro !== savedMacro) || (draftCount !== null && runCount !== d.runCount);

  // The saved macro stays choosable even when it is not in the list.
  const choices = [{ value: NO_MACRO, label: "No macro" }, ...props.macros.map((m) => ({ value: String(m.id), label: m.name }))];
  if (d.macroId > 0 && !props.macros.some((m) => m.id === d.macroId)) {
    choices.push({ value: String(d.macroId), label: d.macro?.name ?? `Macro ${d.macroId}` });
  }

  async function save() {
    setSaving(true);
    try {
      const macroId = macroValue !== NO_MACRO ? Number(macroValue) : undefined;
      await EmulatorGroupService.UpdateEmulatorDevice(String(d.id), {
        run_count: runCount,
        ...(macroId !== undefined ? { macro_id: macroId } : {}),
      });
      const macro = macroId !== undefined ? props.macros.find((m) => m.id === macroId) : undefined;
      props.onSaved(d.id, {
        runCount,
        ...(macroId !== undefined ? { macroId, macro: macro ? { id: macro.id, name: macro.name } : d.macro } : {}),
      });
      setDraftMacro(null);
      setDraftCount(null);
      notify.success("Device settings saved");
    } catch (e) {
      console.error("UpdateEmulatorDevice:", errorText(e));
      notify.error("Failed to save settings");
    } finally {
      setSaving(false);
    }
  }

  async function run(action: (id: number) => Promise<void>) {
    setBusy(true);
    try {
      await action(d.id);
    } finally {
      setBusy(false);
    }
  }

  function start() {
    if (macroValue === NO_MACRO) {
      notify.error("Please select a macro before starting");
      return;
    }
    void run(props.onStart);
  }

  const startDisabled = macroValue === NO_MACRO || busy || dirty;

  return (
    <li className="card device-card" aria-label={d.name}>
      <div className="device-head">
        <h3>{d.name}</h3>
        <StatusBadge status={d.status} />
      </div>
      <p className="muted">Port: {d.port}</p>
      <div className="device-settings">
        <Field id={`macro-${d.id}`} label="Macro">
          <ChoiceSelect
            id={`macro-${d.id}`}
            label={`Macro of ${d.name}`}
            value={macroValue}
            onValueChange={setDraftMacro}
            choices={choices}
            disabled={active}
          />
        </Field>
        <Field id={`runs-${d.id}`} label="Run Count">
          <input
            id={`runs-${d.id}`}
            className="input run-count"
            type="number"
            min={1}
            aria-label={`Run Count of ${d.name}`}
            value={countText}
            disabled={active}
            onChange={(e) => {
              const text = e.target.value;
              setDraftCount(text.trim() === "" ? "" : String(normaliseRunCount(text)));
            }}
            onBlur={() => {
              if (draftCount === "") setDraftCount("1");
            }}
          />
        </Field>
      </div>
      <div className="device-actions">
        {dirty ? (
          <button type="button" className="button small" disabled={saving} onClick={() => void save()}>
            Save Changes
          </button>
        ) : null}
        {active ? (
          <button type="button" className="button danger small" disabled={busy} onClick={() => void run(props.onStop)}>
            Stop
          </button>
        ) : (
          <button
            type="button"
            className="button small"
            disabled={startDisabled}
            title={dirty ? "Save changes before starting" : undefined}
            onClick={start}
          >
            {startLabel(runCount)}
          </button>
        )}
        <button type="button" className="button secondary small" disabled={active} onClick={() => props.onEdit(d.id)}>
          Edit Device
        </button>
        <button type="button" className="button danger small" disabled={active} onClick={() => props.onDelete(d.id)}>
          Delete
        </button>
      </div>
      <DeviceLogs deviceName={d.name} logs={d.logs} onClear={() => props.onClearLogs(d.id)} />
    </li>
  );
}
