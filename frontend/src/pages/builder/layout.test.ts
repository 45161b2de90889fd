import { describe, expect, test } from "vitest";
import type { FlowEdge, FlowGraph, FlowNode } from "@/api/flow";
import { LOOP_MARGIN_X, LOOP_MARGIN_Y, LOOP_PADDING, NODE_HEIGHT, NODE_WIDTH, layoutGraph } from "./layout";

const node = (id: string, type: string, extra: Partial<FlowNode> = {}): FlowNode => ({
  id,
  type,
  position: { x: 0, y: 0 },
  data: { label: id },
  ...extra,
});
const edge = (source: string, target: string, loopId?: string): FlowEdge => ({
  id: `e${source}-${target}`,
  source,
  target,
  type: "edge-with-button",
  markerEnd: { type: "arrowclosed", color: "#9d3cff" },
  className: "stroke-primary-600",
  style: { stroke: "#9d3cff" },
  ...(loopId ? { zIndex: 1001, data: { loopId } } : {}),
});
const byId = (g: FlowGraph) => new Map(g.nodes.map((n) => [n.id, n]));

describe("layoutGraph", () => {
  test("start and end are two 350 by 100 boxes, one above the other, 20 apart", () => {
    const out = layoutGraph({ nodes: [node("start", "start"), node("end", "end")], edges: [edge("start", "end")] });
    const start = out.nodes[0]!;
    const end = out.nodes[1]!;
    expect(start.id).toBe("start");
    for (const n of out.nodes) {
      expect(n.data._calculatedWidth).toBe(NODE_WIDTH);
      expect(n.data._calculatedHeight).toBe(NODE_HEIGHT);
      expect(n.targetPosition).toBe("top");
      expect(n.sourcePosition).toBe("bottom");
    }
    expect(start.position.x).toBe(end.position.x);
    expect(end.position.y - (start.position.y + NODE_HEIGHT)).toBe(20);
    // Top-level margins are 0.
    expect(start.position).toEqual({ x: 0, y: 0 });
    expect(typeof start.data.rank).toBe("number");
    expect(end.data.rank!).toBeGreaterThan(start.data.rank!);
  });

  test("a loop's box is its children's extent plus 25, its children inside it", () => {
    const graph: FlowGraph = {
      nodes: [
        node("start", "start"),
        node("L", "loop"),
        node("end", "end"),
        node("L-start", "loop_start", { parentId: "L", extent: "parent" }),
        node("L-end", "loop_end", { parentId: "L", extent: "parent" }),
      ],
      edges: [edge("start", "L"), edge("L", "end"), edge("L-start", "L-end", "L")],
    };
    const out = layoutGraph(graph);
    // Top-level nodes first, then the loop's children.
    expect(out.nodes.map((n) => n.id)).toEqual(["start", "L", "end", "L-start", "L-end"]);
    const n = byId(out);
    const ls = n.get("L-start")!;
    const le = n.get("L-end")!;
    expect(ls.position).toEqual({ x: LOOP_MARGIN_X, y: LOOP_MARGIN_Y });
    expect(le.position.y).toBe(LOOP_MARGIN_Y + NODE_HEIGHT + 20);
    const loop = n.get("L")!;
    expect(loop.data._calculatedWidth).toBe(LOOP_MARGIN_X + NODE_WIDTH + LOOP_PADDING);
    expect(loop.data._calculatedHeight).toBe(le.position.y + NODE_HEIGHT + LOOP_PADDING);
    // The top level reserves the whole box: end sits 20 below it.
    expect(n.get("end")!.position.y).toBe(loop.position.y + loop.data._calculatedHeight! + 20);
    expect(loop.position.y).toBe(NODE_HEIGHT + 20);
    // The input is left as it was; the edges stay as they are.
    expect(graph.nodes[1]!.data._calculatedWidth).toBeUndefined();
    expect(out.edges).toBe(graph.edges);
    for (const x of out.nodes) expect(typeof x.data.rank).toBe("number");
  });

  test("a stored size is used for an ordinary node; an empty graph stays empty", () => {
    const out = layoutGraph({
      nodes: [node("start", "start"), node("a", "click", { data: { _calculatedWidth: 500, _calculatedHeight: 60 } })],
      edges: [edge("start", "a")],
    });
    expect(byId(out).get("a")!.data._calculatedWidth).toBe(500);
    expect(layoutGraph({ nodes: [], edges: [] })).toEqual({ nodes: [], edges: [] });
  });

  test("a 500-block graph lays out", () => {
    const nodes: FlowNode[] = [node("start", "start")];
    const edges: FlowEdge[] = [];
    let prev = "start";
    for (let i = 0; i < 500; i++) {
      // Every tenth block is a loop with one block inside.
      if (i % 10 === 0) {
        const id = `loop${i}`;
        nodes.push(node(id, "loop"));
        nodes.push(node(`${id}-start`, "loop_start", { parentId: id, extent: "parent" }));
        nodes.push(node(`${id}-in`, "click", { parentId: id, extent: "parent" }));
        nodes.push(node(`${id}-end`, "loop_end", { parentId: id, extent: "parent" }));
        edges.push(edge(`${id}-start`, `${id}-in`, id), edge(`${id}-in`, `${id}-end`, id));
        edges.push(edge(prev, id));
        prev = id;
      } else {
        const id = `n${i}`;
        nodes.push(node(id, "click"));
        edges.push(edge(prev, id));
        prev = id;
      }
    }
    nodes.push(node("end", "end"));
    edges.push(edge(prev, "end"));
    const began = performance.now();
    const out = layoutGraph({ nodes, edges });
    const took = performance.now() - began;
    console.log(`layout of ${nodes.length} nodes and ${edges.length} edges: ${took.toFixed(1)} ms`);
    expect(out.nodes).toHaveLength(nodes.length);
    const ys = out.nodes.filter((n) => !n.parentId).map((n) => n.position.y);
    expect([...ys].sort((a, b) => a - b)).toEqual(ys);
  });
});
