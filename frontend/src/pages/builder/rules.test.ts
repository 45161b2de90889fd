import { describe, expect, test } from "vitest";
import { decideDelete, deleteWarning, newSubroutineName, renameError, type DeleteDecision, type SelectedNode } from "./rules";

const n = (id: string, type: string, parentId?: string): SelectedNode => ({ id, type, parentId });
type Row = [string, SelectedNode[], DeleteDecision<SelectedNode>];

describe("decideDelete", () => {
  const loop = n("L", "loop");
  test.each<Row>([
    ["edges only", [], { kind: "none" }],
    ["one block", [n("a", "click")], { kind: "dialog", node: n("a", "click") }],
    ["a loop with its children", [loop, n("L-start", "loop_start", "L"), n("L-end", "loop_end", "L")], { kind: "dialog", node: loop }],
    ["a loop's children and the loop", [n("x", "click", "L"), loop], { kind: "dialog", node: loop }],
    ["two ordinary blocks", [n("a", "click"), n("b", "wait")], { kind: "message", text: "Can not delete multiple nodes at once" }],
    ["a loop with a stranger", [loop, n("b", "wait")], { kind: "message", text: "Can not delete multiple nodes at once" }],
    ["two loops", [loop, n("M", "loop")], { kind: "message", text: "Can not delete multiple nodes at once" }],
    ...["start", "end", "loop_start", "loop_end", "conditional_end", "default_condition"].map(
      (t): Row => [`a ${t}`, [n("p", t)], { kind: "message", text: "This node can not be deleted" }],
    ),
    ["a condition", [n("c", "condition")], { kind: "dialog", node: n("c", "condition") }],
  ])("%s", (_what, nodes, expected) => {
    expect(decideDelete(nodes)).toEqual(expected);
  });

  test("warnings by type", () => {
    expect(deleteWarning("conditional_start")).toBe("Deleting this node will delete all the branches as well");
    expect(deleteWarning("loop")).toBe("Deleting this will delete all nodes inside the loop.");
    expect(deleteWarning("condition")).toBe("Deleting this will delete the whole branch.");
    expect(deleteWarning("click")).toBeNull();
  });
});

describe("renameError", () => {
  const names = ["Gather", "Heal"];
  test.each([
    ["", "Name cannot be empty"],
    ["   ", "Name cannot be empty"],
    ["1st", "Name cannot start with a number"],
    [" 9 lives", "Name cannot start with a number"],
    ["Heal", "Name must be unique"],
    [" Heal ", "Name must be unique"],
    ["Gather", null],
    ["Collect", null],
    ["heal", null],
  ])("renaming Gather to %j", (name, expected) => {
    expect(renameError(name, "Gather", names)).toBe(expected);
  });

  test("new names count on from the tabs there are", () => {
    expect(newSubroutineName(0)).toBe("Subroutine 1");
    expect(newSubroutineName(2)).toBe("Subroutine 3");
  });
});
