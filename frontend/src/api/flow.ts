// The flow graph as it crosses the bridge: the records the macro editor
// service reads and writes, plus the members only the canvas sets (`selected`,
// the handle sides, `rank` in `data`), which the program ignores when it
// reads a graph back.

export type BlockType =
  | "click"
  | "capture_screenshot"
  | "find_object"
  | "read_text"
  | "input_text"
  | "swipe"
  | "conditional_start"
  | "condition"
  | "default_condition"
  | "conditional_end"
  | "loop"
  | "loop_start"
  | "loop_end"
  | "loop_break"
  | "loop_break_if"
  | "loop_continue"
  | "loop_continue_if"
  | "create_variable"
  | "variable_operation"
  | "open_app"
  | "key_press"
  | "wait"
  | "log"
  | "start"
  | "end"
  | "create_input"
  | "subroutine";

export interface Position {
  x: number;
  y: number;
}

export interface FlowNodeData {
  label?: string;
  _calculatedWidth?: number;
  _calculatedHeight?: number;
  blockConfig?: Record<string, unknown>;
  executionConfig?: Record<string, unknown>;
  branch?: string;
  childCount?: number;
  // The layer the layout gave the node; the reference pickers read it.
  rank?: number;
  [key: string]: unknown;
}

export interface FlowNode {
  id: string;
  type: BlockType | string;
  position: Position;
  data: FlowNodeData;
  parentId?: string;
  extent?: string;
  selected?: boolean;
  targetPosition?: "top";
  sourcePosition?: "bottom";
  [key: string]: unknown;
}

export interface FlowEdge {
  id: string;
  source: string;
  target: string;
  type?: string;
  markerEnd: { type: string; color: string };
  className?: string;
  style: { stroke: string };
  zIndex?: number;
  data?: { loopId?: string };
  [key: string]: unknown;
}

export interface FlowGraph {
  nodes: FlowNode[];
  edges: FlowEdge[];
}

export interface SubRoutine {
  id: number;
  name: string;
  description: string;
  blocks: FlowGraph | null;
  macro_type?: string;
  target_device?: string;
}

// What a settings form hands to the canvas; the program stores `viewConfig`.
export interface BlockSubmission {
  viewConfig: Record<string, unknown>;
  executionConfig: Record<string, unknown>;
}
