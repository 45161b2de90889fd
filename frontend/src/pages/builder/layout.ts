// The layered layout of a flow graph, top to bottom. The program never lays a
// graph out (new blocks sit at 0, 0), so the page runs this after every load
// and every change. Pure: the input graph is left as it was.
import dagre from "@dagrejs/dagre";
import type { FlowEdge, FlowGraph, FlowNode } from "@/api/flow";

export const NODE_WIDTH = 350;
export const NODE_HEIGHT = 100;
// What a loop's box adds beyond its children's far edges.
export const LOOP_PADDING = 25;
export const LOOP_MARGIN_X = 64;
export const LOOP_MARGIN_Y = 48;
const RANK_SEP = 20;
const NODE_SEP = 50;
const EDGE_SEP = 20;

interface Placed {
  node: FlowNode;
  width: number;
  height: number;
}

// One pass over `nodes` with only the edges whose two ends are among them:
// an edge to a node outside the pass would come back as a phantom node of
// no size and push the others aside.
function pass(nodes: FlowNode[], edges: FlowEdge[], marginx: number, marginy: number): FlowNode[] {
  const g = new dagre.graphlib.Graph({ multigraph: true });
  g.setGraph({ rankdir: "TB", ranksep: RANK_SEP, nodesep: NODE_SEP, edgesep: EDGE_SEP, marginx, marginy });
  g.setDefaultEdgeLabel(() => ({}));
  const placed: Placed[] = nodes.map((node) => ({
    node,
    width: node.data?._calculatedWidth || NODE_WIDTH,
    height: node.data?._calculatedHeight || NODE_HEIGHT,
  }));
  const ids = new Set<string>();
  for (const p of placed) {
    g.setNode(p.node.id, { width: p.width, height: p.height });
    ids.add(p.node.id);
  }
  for (const e of edges) {
    if (ids.has(e.source) && ids.has(e.target) && e.source !== e.target) g.setEdge(e.source, e.target, {}, e.id);
  }
  dagre.layout(g);
  return placed.map(({ node, width, height }) => {
    const at = g.node(node.id);
    return {
      ...node,
      position: { x: (at.x ?? 0) - width / 2, y: (at.y ?? 0) - height / 2 },
      data: { ...node.data, _calculatedWidth: width, _calculatedHeight: height, rank: at.rank ?? 0 },
      targetPosition: "top",
      sourcePosition: "bottom",
    };
  });
}

// Graphs this module laid out and nobody has changed since (results are
// never changed in place): the canvas shows them without a second pass.
const fresh = new WeakSet<FlowGraph>();
export const isLaidOut = (graph: FlowGraph): boolean => fresh.has(graph);

export function layoutGraph(graph: FlowGraph): FlowGraph {
  const nodes = graph.nodes ?? [];
  const edges = graph.edges ?? [];
  const loopIds = new Set(nodes.filter((n) => n.type === "loop").map((n) => n.id));

  // 1. Each loop's children by themselves; the box follows their extent.
  const sizes = new Map<string, { width: number; height: number }>();
  const children: FlowNode[] = [];
  for (const loopId of loopIds) {
    const own = nodes.filter((n) => n.parentId === loopId);
    if (own.length === 0) continue;
    const laid = pass(own, edges, LOOP_MARGIN_X, LOOP_MARGIN_Y);
    let right = 0;
    let bottom = 0;
    for (const c of laid) {
      right = Math.max(right, c.position.x + (c.data._calculatedWidth ?? NODE_WIDTH));
      bottom = Math.max(bottom, c.position.y + (c.data._calculatedHeight ?? NODE_HEIGHT));
    }
    sizes.set(loopId, { width: right + LOOP_PADDING, height: bottom + LOOP_PADDING });
    children.push(...laid);
  }

  // 2. and 3. The top level, loops at the size of their boxes.
  const top = nodes
    // A child whose loop is missing stands at the top level.
    .filter((n) => !n.parentId || !loopIds.has(n.parentId))
    .map((n) => {
      const size = sizes.get(n.id);
      return size ? { ...n, data: { ...n.data, _calculatedWidth: size.width, _calculatedHeight: size.height } } : n;
    });
  const laidTop = pass(top, edges, 0, 0);

  // 4. No extra room below loops: the pass above already reserves each
  // loop's whole box, so the nodes under it never overlap it.

  // 5. Top-level nodes first (a group's box before its children), then the
  // children; the edges stay as they are.
  const out = { nodes: [...laidTop, ...children], edges };
  fresh.add(out);
  return out;
}
