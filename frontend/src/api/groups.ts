// The bound operations of the device group pages and the PC Mode page: the
// device group service, the port scanner, the execution service and the
// translated macro of the macro editor service, typed with the records they
// exchange, and the payloads of the run and group-operation events.
import * as G from "@generated/bridge";
import type { Macro, Paginated } from "./models";
import { MacroService } from "./services";

export interface MacroShort {
  name: string;
  id: number;
}

export interface EmulatorDevice {
  macro_id: number | null;
  group_id: number | null;
  macro: MacroShort | null;
  config: Record<string, unknown> | null;
  name: string;
  port: number;
  id: number;
  run_count: number;
}

export interface EmulatorGroup {
  name: string;
  description: string;
  created_at: string;
  updated_at: string;
  devices?: EmulatorDevice[] | null;
  no_of_devices: number;
  id: number;
}

export interface CreateEmulatorGroupRequest {
  name: string;
  description: string;
}
// Empty texts are left out by the program.
export interface UpdateEmulatorGroupRequest {
  name?: string;
  description?: string;
}
export interface GetEmulatorGroupsDto {
  name: string;
  description: string;
  sort: string;
  page: number;
  page_size: number;
}
export type PaginatedEmulatorGroupsDto = Paginated<EmulatorGroup>;

export interface CreateEmulatorDeviceRequest {
  macro_id?: number | null;
  group_id?: number | null;
  config?: Record<string, unknown>;
  name: string;
  port: number;
}
// Every member is left out when empty, zero or null.
export interface UpdateEmulatorDeviceRequest {
  port?: number;
  run_count?: number;
  macro_id?: number;
  group_id?: number;
  config?: Record<string, unknown>;
  name?: string;
}

// The engine's macro document as the server translates it; passed on as
// JSON text, never read here.
export type MacroExecution = Record<string, unknown>;

// Ports in decimal, each with its emulator family.
export type PortTable = Record<string, string>;

// One display, under the record's field names.
export interface Monitor {
  Index: number;
  X: number;
  Y: number;
  Width: number;
  Height: number;
  Desc: string;
}

// One line of a device's log.
export interface LogEntry {
  timestamp: string;
  level: string;
  message: string;
  metadata?: { device_id?: string; group_id?: string; error?: string } | null;
}

export type RunStatus = "stopped" | "running" | "downloading_assets" | "connecting" | "starting" | "stopping" | "error";

export interface DeviceStatusPayload {
  status: string;
  logs: LogEntry[] | null;
  macroId: number;
  error: string | null;
}

// Group identifier, then device identifier, both in decimal.
export type StatusMap = Record<string, Record<string, DeviceStatusPayload>>;

export interface BulkProgressPayload {
  operation: "start" | "stop";
  progress: number;
  message: string;
  deviceId: number;
  isComplete: boolean;
  groupID: number;
}

export interface BulkErrorPayload {
  operation: "start" | "stop";
  message: string;
  deviceId: number;
  groupID: number;
}

export const EmulatorGroupService = {
  ListEmulatorGroups: (dto: GetEmulatorGroupsDto): Promise<PaginatedEmulatorGroupsDto> =>
    G.EmulatorGroupService.ListEmulatorGroups(dto),
  CreateEmulatorGroup: (dto: CreateEmulatorGroupRequest): Promise<EmulatorGroup> =>
    G.EmulatorGroupService.CreateEmulatorGroup(dto),
  GetEmulatorGroup: (id: string): Promise<EmulatorGroup | null> => G.EmulatorGroupService.GetEmulatorGroup(id),
  UpdateEmulatorGroup: (id: string, dto: UpdateEmulatorGroupRequest): Promise<EmulatorGroup> =>
    G.EmulatorGroupService.UpdateEmulatorGroup(id, dto),
  DeleteEmulatorGroup: (id: string): Promise<void> => G.EmulatorGroupService.DeleteEmulatorGroup(id),
  CreateEmulatorDevice: (dto: CreateEmulatorDeviceRequest): Promise<EmulatorDevice> =>
    G.EmulatorGroupService.CreateEmulatorDevice(dto),
  UpdateEmulatorDevice: (id: string, dto: UpdateEmulatorDeviceRequest): Promise<EmulatorDevice> =>
    G.EmulatorGroupService.UpdateEmulatorDevice(id, dto),
  DeleteEmulatorDevice: (id: string): Promise<void> => G.EmulatorGroupService.DeleteEmulatorDevice(id),
};

export const EmulatorPortScannerService = {
  ScanPorts: (): Promise<void> => G.EmulatorPortScannerService.ScanPorts(),
  GetPorts: (): Promise<PortTable | null> => G.EmulatorPortScannerService.GetPorts(),
};

export const MacroExecutionService = {
  StartEmulatorDevice: (
    deviceId: number,
    groupId: number,
    port: number,
    macroJson: string,
    macroId: number,
    runCount: number,
    testMode: boolean,
  ): Promise<void> =>
    G.MacroExecutionService.StartEmulatorDevice(deviceId, groupId, port, macroJson, macroId, runCount, testMode),
  StartDesktopDevice: (macroJson: string, macroId: number, displayIndex: number): Promise<void> =>
    G.MacroExecutionService.StartDesktopDevice(macroJson, macroId, displayIndex),
  StopDevice: (deviceId: number): Promise<void> => G.MacroExecutionService.StopDevice(deviceId),
  StartAllDevicesInGroup: (groupId: number): Promise<void> => G.MacroExecutionService.StartAllDevicesInGroup(groupId),
  StopAllDevicesInGroup: (groupId: number): Promise<void> => G.MacroExecutionService.StopAllDevicesInGroup(groupId),
  GetCurrentGroupStatus: (groupId: number): Promise<StatusMap | null> =>
    G.MacroExecutionService.GetCurrentGroupStatus(groupId),
  CountRunningDevicesInGroup: (groupId: number): Promise<number> =>
    G.MacroExecutionService.CountRunningDevicesInGroup(groupId),
  ClearDeviceLogs: (deviceId: number): Promise<void> => G.MacroExecutionService.ClearDeviceLogs(deviceId),
  ListAvailableDesktopScreens: (): Promise<Monitor[] | null> => G.MacroExecutionService.ListAvailableDesktopScreens(),
  IdentifyDesktopScreen: (index: number, milliseconds: number): Promise<void> =>
    G.MacroExecutionService.IdentifyDesktopScreen(index, milliseconds),
};

export const TranslatedMacros = {
  GetTranslatedMacro: (id: number): Promise<MacroExecution> => G.MacroService.GetTranslatedMacro(id),
};

// The user's macros for one target ("mobile" for emulators, "desktop" for
// PC Mode), from one list of up to 1000.
export async function listMacrosFor(target: "mobile" | "desktop"): Promise<Macro[]> {
  const answer = await MacroService.ListMacros({ name: "", description: "", page: 1, page_size: 1000, sort: "" });
  return (answer?.rows ?? []).filter((m) => m.target_device === target);
}
