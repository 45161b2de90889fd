// What the canvas hands to the settings drawer and takes back from it.
import type { BlockSubmission, FlowGraph, FlowNode } from "@/api/flow";

export interface SettingsDrawerProps {
  // The canvas's node being configured (with `rank` in `data` from the layout).
  node: FlowNode;
  // The laid-out graph of the active tab, for the reference pickers and the
  // conditional form's rule heads.
  graph: FlowGraph;
  // The active subroutine tab, or null on the main macro.
  subroutineId: number | null;
  // Stores the submission (UpdateMacroBlock / UpdateSubRoutineBlock); resolves
  // once the canvas has saved, laid out and closed the drawer.
  onSubmit: (submission: BlockSubmission) => Promise<void>;
  onClose: () => void;
}

// Block types that have no form: selecting them closes the drawer.
export const TYPES_WITHOUT_FORM: ReadonlySet<string> = new Set([
  "start",
  "end",
  "conditional_end",
  "loop_start",
  "loop_end",
]);
