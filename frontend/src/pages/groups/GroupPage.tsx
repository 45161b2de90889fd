// The group page: the devices of one group with their status, macro, run
// count and log; start and stop one device or all of them.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate, useParams } from "react-router";
import {
  EmulatorGroupService,
  EmulatorPortScannerService,
  MacroExecutionService,
  type EmulatorDevice,
  type EmulatorGroup,
  type PortTable,
  listMacrosFor,
  TranslatedMacros,
} from "@/api/groups";
import type { Macro } from "@/api/models";
import { errorText } from "@/api/services";
import { EventsOff, EventsOn } from "@/bridge";
import { Modal, Select } from "@/ui/primitives";
import { notify } from "@/ui/toast";
import { BulkDialog, type BulkState } from "./BulkDialog";
import { DeviceCard } from "./DeviceCard";
import { AddDeviceDialog, EditDeviceDialog } from "./DeviceDialogs";
import {
  applyGroupStatus,
  bulkErrorOf,
  bulkProgressOf,
  type DeviceView,
  deviceViewOf,
  failedAfterFinalEvent,
  isFinalProgress,
  matchesDevice,
  STATUS_FILTERS,
  statusMapOf,
} from "./logic";

function usePortScan() {
  const [ports, setPorts] = useState<PortTable | null>(null);
  const [scanning, setScanning] = useState(false);
  const scan = useCallback(async () => {
    setScanning(true);
    try {
      await EmulatorPortScannerService.ScanPorts();
      setPorts((await EmulatorPortScannerService.GetPorts()) ?? {});
    } catch (e) {
      console.error("ScanPorts:", errorText(e));
      notify.error("Failed to scan emulator ports");
    } finally {
      setScanning(false);
    }
  }, []);
  return { ports, scanning, scan };
}

export function GroupPage() {
  const params = useParams();
  const navigate = useNavigate();
  const groupId = Number(params.id);
  const [group, setGroup] = useState<EmulatorGroup | null>(null);
  const [devices, setDevices] = useState<DeviceView[]>([]);
  const [macros, setMacros] = useState<Macro[]>([]);
  const [loading, setLoading] = useState(true);
  const [search, setSearch] = useState("");
  const [statusFilter, setStatusFilter] = useState("all");
  const [adding, setAdding] = useState(false);
  const [editing, setEditing] = useState<number | null>(null);
  const [deleting, setDeleting] = useState<number | null>(null);
  const [deleteBusy, setDeleteBusy] = useState(false);
  const [bulk, setBulk] = useState<BulkState | null>(null);
  // The operation the dialog follows, for the event listeners.
  const bulkRef = useRef<BulkState | null>(null);
  const { ports, scanning, scan } = usePortScan();

  const updateBulk = useCallback((change: (s: BulkState) => BulkState) => {
    const current = bulkRef.current;
    if (!current) return;
    const next = change(current);
    bulkRef.current = next;
    setBulk(next);
  }, []);

  const setDevice = useCallback((id: number, change: Partial<DeviceView>) => {
    setDevices((list) => list.map((d) => (d.id === id ? { ...d, ...change } : d)));
  }, []);

  // Load: the group, the mobile macros, then the runs the program has.
  useEffect(() => {
    let live = true;
    (async () => {
      try {
        const g = await EmulatorGroupService.GetEmulatorGroup(String(params.id ?? ""));
        const mobile = await listMacrosFor("mobile");
        if (!live) return;
        setMacros(mobile);
        if (!g) {
          setGroup(null);
          return;
        }
        setGroup(g);
        let views = (g.devices ?? []).map((d) => deviceViewOf(d, g.id));
        const status = statusMapOf(await MacroExecutionService.GetCurrentGroupStatus(g.id));
        views = applyGroupStatus(views, status[String(g.id)], true);
        if (live) setDevices(views);
      } catch (e) {
        console.error("GetEmulatorGroup:", errorText(e));
        if (!live) return;
        notify.error("Failed to fetch group details");
        void navigate("/device-groups");
      } finally {
        if (live) setLoading(false);
      }
    })();
    return () => {
      live = false;
    };
  }, [params.id, navigate]);

  useEffect(() => {
    void scan();
  }, [scan]);

  // Run status and log lines of this group's devices.
  useEffect(() => {
    EventsOn("macro:status-update", (payload) => {
      const entries = statusMapOf(payload)[String(groupId)];
      if (entries) setDevices((list) => applyGroupStatus(list, entries, false));
    });
    return () => EventsOff("macro:status-update");
  }, [groupId]);

  // The group operation's progress and failures.
  useEffect(() => {
    const offProgress = EventsOn("bulk:progress-update", (payload) => {
      const p = bulkProgressOf(payload);
      const current = bulkRef.current;
      if (!p || !current || current.done || p.groupID !== groupId || p.operation !== current.operation) return;
      const final = isFinalProgress(p);
      updateBulk((s) => ({
        ...s,
        lines: p.message ? [...s.lines, p.message] : s.lines,
        progress: final ? 100 : p.progress,
        done: final,
      }));
      if (final) notify.success(p.operation === "start" ? "All devices started" : "All devices stopped");
    });
    const offError = EventsOn("bulk:operation-error", (payload) => {
      const e = bulkErrorOf(payload);
      const current = bulkRef.current;
      if (!e || !current || current.done || e.groupID !== groupId || e.operation !== current.operation) return;
      const prefix = e.operation === "start" ? "Failed to start devices: " : "Failed to stop devices: ";
      updateBulk((s) => ({ ...s, lines: [...s.lines, prefix + e.message] }));
      notify.error(`Bulk operation error: ${e.message}`);
    });
    return () => {
      offProgress();
      offError();
    };
  }, [groupId, updateBulk]);

  async function runAll(operation: "start" | "stop") {
    const first = operation === "start" ? "Initiating start operation for all devices..." : "Initiating stop operation for all devices...";
    bulkRef.current = { operation, lines: [first], progress: 0, done: false };
    setBulk(bulkRef.current);
    try {
      if (operation === "start") await MacroExecutionService.StartAllDevicesInGroup(groupId);
      else await MacroExecutionService.StopAllDevicesInGroup(groupId);
    } catch (e) {
      const text = errorText(e);
      notify.error(`${operation === "start" ? "Failed to start all devices: " : "Failed to stop all devices: "}${text}`);
      // Ended before it handled the devices: no final event will come.
      if (!failedAfterFinalEvent(text)) updateBulk((s) => ({ ...s, lines: [...s.lines, text], done: true }));
    }
  }

  function closeBulk() {
    bulkRef.current = null;
    setBulk(null);
  }

  async function startDevice(id: number) {
    const d = devices.find((x) => x.id === id);
    if (!d) {
      notify.error("Device not found");
      return;
    }
    if (!d.macroId) {
      notify.error("This device has no macro assigned");
      return;
    }
    try {
      const doc = await TranslatedMacros.GetTranslatedMacro(d.macroId);
      const text = JSON.stringify(doc);
      setDevice(id, { status: "starting", logs: [] });
      await MacroExecutionService.StartEmulatorDevice(d.id, groupId, d.port, text, d.macroId, d.runCount, false);
    } catch (e) {
      setDevice(id, { status: "stopped" });
      notify.error(`Failed to start device: ${errorText(e)}`);
    }
  }

  async function stopDevice(id: number) {
    setDevice(id, { status: "stopping" });
    try {
      await MacroExecutionService.StopDevice(id);
    } catch (e) {
      const text = errorText(e);
      // The program has no run of it (after a restart, say): it is stopped.
      if (text.includes("not found")) setDevice(id, { status: "stopped" });
      else notify.error(`Failed to stop device: ${text}`);
    }
  }

  async function clearLogs(id: number) {
    await MacroExecutionService.ClearDeviceLogs(id);
    setDevice(id, { logs: [] });
  }

  async function confirmDelete() {
    if (deleting === null) return;
    setDeleteBusy(true);
    try {
      await EmulatorGroupService.DeleteEmulatorDevice(String(deleting));
      const gone = deleting;
      setDevices((list) => list.filter((d) => d.id !== gone));
      setDeleting(null);
      notify.success("Device deleted");
    } catch (e) {
      console.error("DeleteEmulatorDevice:", errorText(e));
      notify.error("Failed to delete device");
    } finally {
      setDeleteBusy(false);
    }
  }

  const portsInGroup = useMemo(() => devices.map((d) => ({ id: d.id, port: d.port })), [devices]);
  const shown = devices.filter((d) => matchesDevice(d, search, statusFilter));
  const filtering = search.trim() !== "" || statusFilter !== "all";
  const editedDevice = devices.find((d) => d.id === editing);
  // The dialog sets its fields up again only when these change, not on
  // every status update.
  const toEdit = useMemo(
    () => (editedDevice ? { id: editedDevice.id, name: editedDevice.name, port: editedDevice.port } : null),
    [editedDevice?.id, editedDevice?.name, editedDevice?.port],
  );
  const toDelete = devices.find((d) => d.id === deleting) ?? null;
  const operationRuns = bulk !== null && !bulk.done;

  if (loading) {
    return (
      <div className="page group-page" aria-busy="true">
        <div className="skeleton skeleton-title" />
        <div className="card-grid">
          {[0, 1, 2].map((i) => (
            <div key={i} className="card skeleton skeleton-card" />
          ))}
        </div>
      </div>
    );
  }

  if (!group) {
    return (
      <div className="page group-page empty">
        <h1>Group not found</h1>
        <button type="button" className="button" onClick={() => void navigate("/device-groups")}>
          Return to Groups
        </button>
      </div>
    );
  }

  const addButton = (
    <button type="button" className="button" onClick={() => setAdding(true)}>
      Add Device
    </button>
  );

  return (
    <div className="page group-page">
      <div className="page-head">
        <div className="row">
          <button type="button" className="button secondary small" aria-label="Back" onClick={() => void navigate("/device-groups")}>
            ←
          </button>
          <h1>{group.name}</h1>
        </div>
        <div className="row">
          {addButton}
          <button
            type="button"
            className="button"
            disabled={devices.length === 0 || operationRuns}
            onClick={() => void runAll("start")}
          >
            Start All
          </button>
          <button
            type="button"
            className="button danger"
            disabled={devices.length === 0 || operationRuns}
            onClick={() => void runAll("stop")}
          >
            Stop All
          </button>
        </div>
      </div>

      {devices.length === 0 ? (
        <div className="empty">
          <h2>No devices yet</h2>
          <p className="muted">Get started by adding your first device to this group</p>
          {addButton}
        </div>
      ) : (
        <>
          <div className="filter-bar">
            <input
              className="input search"
              type="search"
              placeholder="Search by name or port..."
              aria-label="Search by name or port..."
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
            <Select label="Filter by status" value={statusFilter} onValueChange={setStatusFilter} options={STATUS_FILTERS} />
          </div>
          {filtering ? (
            <p className="muted">
              Showing {shown.length} of {devices.length} devices
            </p>
          ) : null}
          {shown.length === 0 ? (
            <p className="empty muted">No devices match your search criteria</p>
          ) : (
            <ul className="device-grid" aria-label="Devices">
              {shown.map((d) => (
                <DeviceCard
                  key={d.id}
                  device={d}
                  macros={macros}
                  onSaved={(id, change) => setDevice(id, change)}
                  onStart={startDevice}
                  onStop={stopDevice}
                  onEdit={setEditing}
                  onDelete={setDeleting}
                  onClearLogs={clearLogs}
                />
              ))}
            </ul>
          )}
        </>
      )}

      <AddDeviceDialog
        open={adding}
        onOpenChange={setAdding}
        groupId={group.id}
        groupName={group.name}
        devices={portsInGroup}
        ports={ports}
        scanning={scanning}
        onRefreshPorts={() => void scan()}
        macros={macros}
        onAdded={(created: EmulatorDevice) => setDevices((list) => [...list, deviceViewOf(created, group.id)])}
      />
      <EditDeviceDialog
        open={toEdit !== null}
        onOpenChange={(o) => !o && setEditing(null)}
        groupId={group.id}
        groupName={group.name}
        devices={portsInGroup}
        ports={ports}
        scanning={scanning}
        onRefreshPorts={() => void scan()}
        device={toEdit}
        onUpdated={(updated) => setDevice(updated.id, { name: updated.name, port: updated.port })}
      />
      <Modal
        open={toDelete !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        role="alertdialog"
        title="Are you sure?"
        description={
          <>
            This will permanently delete the device <strong>"{toDelete?.name}"</strong>. This action cannot be undone.
          </>
        }
      >
        <div className="dialog-actions">
          <button type="button" className="button secondary" onClick={() => setDeleting(null)}>
            Cancel
          </button>
          <button type="button" className="button danger" disabled={deleteBusy} onClick={() => void confirmDelete()}>
            Delete
          </button>
        </div>
      </Modal>
      <BulkDialog state={bulk} onClose={closeBulk} />
    </div>
  );
}
