// The page's decisions that need no canvas: what a delete request does, what
// the delete dialog warns of, and the rename rules of subroutine tabs.

export interface SelectedNode {
  id: string;
  type: string;
  parentId?: string;
}

// Blocks every graph needs: the page refuses to delete them.
export const PROTECTED_TYPES: ReadonlySet<string> = new Set([
  "start",
  "end",
  "loop_start",
  "loop_end",
  "conditional_end",
  "default_condition",
]);

export const MULTI_DELETE_MESSAGE = "Can not delete multiple nodes at once";
export const PROTECTED_MESSAGE = "This node can not be deleted";

export type DeleteDecision<N extends SelectedNode> =
  | { kind: "none" }
  | { kind: "message"; text: string }
  | { kind: "dialog"; node: N };

// A delete request for these nodes (the selection, or the one node whose
// delete button was pressed). Only edges selected: nothing happens. Several
// nodes: only a loop together with its own children opens the dialog.
export function decideDelete<N extends SelectedNode>(nodes: readonly N[]): DeleteDecision<N> {
  if (nodes.length === 0) return { kind: "none" };
  if (nodes.length > 1) {
    const loops = nodes.filter((n) => n.type === "loop");
    const loop = loops[0];
    if (loop && loops.length === 1) {
      if (nodes.every((n) => n === loop || n.parentId === loop.id)) return { kind: "dialog", node: loop };
    }
    return { kind: "message", text: MULTI_DELETE_MESSAGE };
  }
  const only = nodes[0]!;
  if (PROTECTED_TYPES.has(only.type)) return { kind: "message", text: PROTECTED_MESSAGE };
  return { kind: "dialog", node: only };
}

// The delete dialog's warning for a block type, or none.
export function deleteWarning(type: string): string | null {
  switch (type) {
    case "conditional_start":
      return "Deleting this node will delete all the branches as well";
    case "loop":
      return "Deleting this will delete all nodes inside the loop.";
    case "condition":
      return "Deleting this will delete the whole branch.";
    default:
      return null;
  }
}

// The rename dialog's rule for a subroutine's new name: the message, or null
// when the name may be sent (trimmed). `names` are every subroutine's name.
export function renameError(name: string, current: string, names: readonly string[]): string | null {
  const text = name.trim();
  if (text === "") return "Name cannot be empty";
  if (/^[0-9]/.test(text)) return "Name cannot start with a number";
  if (text !== current && names.includes(text)) return "Name must be unique";
  return null;
}

// The name "+" gives a new subroutine.
export function newSubroutineName(count: number): string {
  return `Subroutine ${count + 1}`;
}
