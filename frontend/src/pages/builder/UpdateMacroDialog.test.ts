import { beforeEach, describe, expect, test, vi } from "vitest";
import type { FlowGraph } from "@/api/flow";

const held = vi.hoisted(() => ({ graph: null as unknown, fail: false, calls: 0 }));
vi.mock("@/api/editor", () => ({
  MacroEditor: {
    GetCurrentMacroBlocks: async () => {
      held.calls++;
      if (held.fail) throw new Error("no macro under edit");
      return held.graph;
    },
  },
}));

const { graphToSave } = await import("./UpdateMacroDialog");

const node = (id: string) => ({ id, type: id, position: { x: 0, y: 0 }, data: { label: id } });
const page: FlowGraph = { nodes: [node("start"), node("end")], edges: [] };

describe("the graph Update Macro saves", () => {
  beforeEach(() => {
    held.graph = null;
    held.fail = false;
    held.calls = 0;
  });

  test("the page's copy when it has nodes, without asking", async () => {
    expect(await graphToSave(page)).toBe(page);
    expect(held.calls).toBe(0);
  });

  test.each<[string, FlowGraph | null]>([
    ["no copy", null],
    ["an empty copy", { nodes: [], edges: [] }],
  ])("with %s, the graph the program holds", async (_what, copy) => {
    held.graph = { nodes: [node("start"), node("end")], edges: null };
    expect(await graphToSave(copy)).toEqual({ nodes: [node("start"), node("end")], edges: [] });
  });

  test.each<[string, () => void]>([
    ["holds no nodes", () => (held.graph = { nodes: [], edges: [] })],
    ["holds nothing", () => (held.graph = null)],
    ["cannot be asked", () => (held.fail = true)],
  ])("never an empty graph: nothing when the program %s", async (_what, arrange) => {
    arrange();
    expect(await graphToSave(null)).toBeNull();
  });
});
