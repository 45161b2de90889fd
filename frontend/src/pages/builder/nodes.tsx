// The node components of the canvas: a card per block type, and the loop's
// group box that its children are drawn inside.
import { Handle, Position, type Node, type NodeProps, type NodeTypes } from "@xyflow/react";
import { Tooltip } from "radix-ui";
import type { BlockType, FlowNodeData } from "@/api/flow";
import { BlockIcon, WarningIcon } from "./blockIcons";
import { sendDeleteNode } from "./pageEvents";
import { NODE_WIDTH } from "./layout";
import { PROTECTED_TYPES } from "./rules";

export type CanvasNode = Node<FlowNodeData>;

// Types without settings to check: they always count as complete.
const ALWAYS_COMPLETE: ReadonlySet<string> = new Set([
  "start",
  "end",
  "conditional_start",
  "conditional_end",
  "default_condition",
  "loop_start",
  "loop_end",
  "loop_break",
  "loop_continue",
  "create_input",
  "subroutine",
  "capture_screenshot",
]);

export function isIncomplete(type: string, data: FlowNodeData | undefined): boolean {
  if (ALWAYS_COMPLETE.has(type)) return false;
  return data?.blockConfig?.isValid !== true;
}

// Nothing may lead into an input; nothing leaves an end.
export const hasTargetHandle = (type: string) => type !== "create_input";
export const hasSourceHandle = (type: string) => type !== "end" && type !== "loop_end";

export const LOOP_DEFAULT_WIDTH = 400;
export const LOOP_DEFAULT_HEIGHT = 240;

function DeleteButton({ nodeId, label }: { nodeId: string; label: string }) {
  return (
    <button
      type="button"
      className="node-delete nodrag"
      aria-label={`Delete ${label}`}
      onClick={(e) => {
        e.stopPropagation();
        sendDeleteNode({ nodeId });
      }}
    >
      <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true">
        <path d="M5 7h14M10 7V4h4v3M7 7l1 13h8l1-13" fill="none" stroke="currentColor" strokeWidth="2" />
      </svg>
    </button>
  );
}

function IncompleteWarning() {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <span className="node-warning" tabIndex={0}>
          <WarningIcon />
        </span>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" sideOffset={4}>
          <p className="tooltip-line">Block configuration is incomplete</p>
          <p className="tooltip-line">Please configure the block from the settings sidebar and click save</p>
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

function BlockCard({ id, type, data, selected }: NodeProps<CanvasNode>) {
  const label = data?.label ?? "";
  const incomplete = isIncomplete(type, data);
  const classes = ["block-card", incomplete ? "incomplete" : "", selected ? "selected" : ""].filter(Boolean).join(" ");
  // The card sits centred in the width the layout gives every block, so its
  // handles line up with those of the loop boxes around it.
  return (
    <div className="block-node" style={{ width: NODE_WIDTH }} data-testid={`node-${id}`} data-type={type}>
      {hasTargetHandle(type) ? <Handle type="target" position={Position.Top} /> : null}
      <div className={classes}>
        {selected && !PROTECTED_TYPES.has(type) ? <DeleteButton nodeId={id} label={label} /> : null}
        <BlockIcon type={type} />
        <span className="block-label">{label}</span>
        {incomplete ? <IncompleteWarning /> : null}
      </div>
      {hasSourceHandle(type) ? <Handle type="source" position={Position.Bottom} /> : null}
    </div>
  );
}

function LoopBox({ id, data, selected }: NodeProps<CanvasNode>) {
  const label = data?.label ?? "";
  const width = data?._calculatedWidth || LOOP_DEFAULT_WIDTH;
  const height = data?._calculatedHeight || LOOP_DEFAULT_HEIGHT;
  return (
    <div
      className={selected ? "loop-box selected" : "loop-box"}
      style={{ width, height }}
      data-testid={`node-${id}`}
      data-type="loop"
    >
      <Handle type="target" position={Position.Top} />
      {selected ? <DeleteButton nodeId={id} label={label} /> : null}
      <div className="loop-title">
        <BlockIcon type="loop" />
        <span className="block-label">{label}</span>
      </div>
      <Handle type="source" position={Position.Bottom} />
    </div>
  );
}

const ALL_TYPES: BlockType[] = [
  "click",
  "capture_screenshot",
  "find_object",
  "read_text",
  "input_text",
  "swipe",
  "conditional_start",
  "condition",
  "default_condition",
  "conditional_end",
  "loop",
  "loop_start",
  "loop_end",
  "loop_break",
  "start",
  "end",
  "wait",
  "open_app",
  "key_press",
  "create_variable",
  "create_input",
  "variable_operation",
  "loop_break_if",
  "loop_continue",
  "loop_continue_if",
  "subroutine",
  "log",
];

// A component for every block type: the loop's box, a card for the rest.
export const nodeTypes: NodeTypes = Object.fromEntries(ALL_TYPES.map((t) => [t, t === "loop" ? LoopBox : BlockCard]));
