// The bound operations of the block editor: the macro under edit and its
// graphs, test runs on one emulator, the emulator scan and the inspector.
// Typed over the generated client (@generated/bridge), like ./services.
import * as G from "@generated/bridge";
import type { BlockSubmission, FlowEdge, FlowGraph, FlowNode, SubRoutine } from "./flow";
import type { Macro } from "./models";

// The macro under edit as GetMacro and UpdateMacro return it.
export interface EditedMacro extends Macro {
  subroutines?: SubRoutine[] | null;
}

export interface UpdateMacroRequest {
  name: string;
  description: string;
  blocks: FlowGraph | Record<string, never>;
}

export interface CreateSubroutineRequest {
  macro_id: number;
  name: string;
  description: string;
}

// The server's translation of a saved macro into the engine's document.
export interface MacroExecution {
  id: number;
  name: string;
  description: string;
  target_device: string;
  commands: unknown[] | null;
  assets: unknown[] | null;
  subroutines: Record<string, unknown> | null;
}

// One per-device log line.
export interface LogEntry {
  timestamp: string;
  level: string;
  message: string;
  metadata?: Record<string, unknown> | null;
}

export interface DeviceStatusEntry {
  status: string;
  logs: LogEntry[] | null;
  macroId: number;
  error: string | null;
}

// "macro:status-update": group id, then device id, both as decimal texts.
export type StatusMap = Record<string, Record<string, DeviceStatusEntry>>;

// The last scan's findings: port (decimal text) -> emulator family.
export type PortTable = Record<string, string>;

// The graph records leave as plain JSON: the canvas's own members travel
// along and the program ignores them.
const plain = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

const M = G.MacroService;
const X = G.MacroExecutionService;
const P = G.EmulatorPortScannerService;
const H = G.Helpers;

export const MacroEditor = {
  GetMacro: (id: number): Promise<EditedMacro> => M.GetMacro(id),
  UpdateMacro: (id: number, request: UpdateMacroRequest): Promise<EditedMacro> => M.UpdateMacro(id, plain(request)),
  GetCurrentMacroBlocks: (): Promise<FlowGraph> => M.GetCurrentMacroBlocks(),
  GetSubRoutineBlocks: (id: number): Promise<FlowGraph> => M.GetSubRoutineBlocks(id),
  AddMacroBlock: (type: string, edge: FlowEdge, data: Record<string, unknown>): Promise<void> =>
    M.AddMacroBlock(type, plain(edge), plain(data)),
  AddSubRoutineBlock: (id: number, type: string, edge: FlowEdge, data: Record<string, unknown>): Promise<void> =>
    M.AddSubRoutineBlock(id, type, plain(edge), plain(data)),
  AddMacroInputNode: (): Promise<void> => M.AddMacroInputNode(),
  AddSubRoutineInputNode: (id: number): Promise<void> => M.AddSubRoutineInputNode(id),
  UpdateMacroBlock: (node: FlowNode, submission: BlockSubmission): Promise<void> =>
    M.UpdateMacroBlock(plain(node), plain(submission)),
  UpdateSubRoutineBlock: (id: number, node: FlowNode, submission: BlockSubmission): Promise<void> =>
    M.UpdateSubRoutineBlock(id, plain(node), plain(submission)),
  DeleteMacroBlock: (node: FlowNode): Promise<void> => M.DeleteMacroBlock(plain(node)),
  DeleteSubRoutineBlock: (id: number, node: FlowNode): Promise<void> => M.DeleteSubRoutineBlock(id, plain(node)),
  UpdateValidationStatus: (): Promise<void> => M.UpdateValidationStatus(),
  RequestValidationStatus: (): Promise<void> => M.RequestValidationStatus(),
  CreateSubroutine: (request: CreateSubroutineRequest): Promise<SubRoutine> => M.CreateSubroutine(request),
  RenameSubroutine: (id: number, name: string): Promise<SubRoutine> => M.RenameSubroutine(id, name),
  DeleteSubroutine: (id: number): Promise<void> => M.DeleteSubroutine(id),
  GetTranslatedMacro: (id: number): Promise<MacroExecution> => M.GetTranslatedMacro(id),
};

export const TestRunner = {
  StartEmulatorDevice: (
    deviceId: number,
    groupId: number,
    port: number,
    macroJson: string,
    macroId: number,
    runCount: number,
    testMode: boolean,
  ): Promise<void> => X.StartEmulatorDevice(deviceId, groupId, port, macroJson, macroId, runCount, testMode),
  StopDevice: (deviceId: number): Promise<void> => X.StopDevice(deviceId),
};

export const PortScanner = {
  ScanPorts: (): Promise<void> => P.ScanPorts(),
  GetPorts: (): Promise<PortTable | null> => P.GetPorts(),
};

export const Inspector = {
  RunInspector: (): Promise<void> => H.RunInspector(),
};
