// The canvas of one tab (the main macro or one subroutine). Every change is
// made by the program; the canvas reads the graph back, lays it out and
// hands it to the page. No edge can be drawn by hand: each one comes from
// the flow model and its rules.
import {
  Background,
  BackgroundVariant,
  ControlButton,
  Controls,
  Panel,
  ReactFlow,
  ReactFlowProvider,
  useEdgesState,
  useNodesState,
  useReactFlow,
  type OnBeforeDelete,
  type OnSelectionChangeFunc,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { MacroEditor } from "@/api/editor";
import type { BlockSubmission, FlowGraph, FlowNode } from "@/api/flow";
import { errorText } from "@/api/services";
import { notify } from "@/ui/toast";
import { Tip } from "@/ui/primitives";
import { TYPES_WITHOUT_FORM } from "./settings/contract";
import { SettingsDrawer } from "./settings/SettingsDrawer";
import { DeleteBlockDialog } from "./DeleteBlockDialog";
import { edgeTypes, hoveredEdge, type CanvasEdge } from "./edges";
import { isLaidOut, layoutGraph } from "./layout";
import { nodeTypes, type CanvasNode } from "./nodes";
import { DELETE_NODE, INSERT_NODE, useDocumentEvent, type DeleteNodeDetail, type InsertNodeDetail } from "./pageEvents";
import { decideDelete } from "./rules";
import { builderStore } from "./store";

export interface CanvasProps {
  // The page's copy of the main graph, or the tab's copy of a subroutine's.
  graph: FlowGraph | null;
  // The subroutine shown, or null for the main macro.
  subroutineId: number | null;
  // Takes the graph after every change (laid out) and after a drag.
  onGraphChange: (graph: FlowGraph) => void;
  onTestMacro: () => void;
}

const inputNodes = (nodes: FlowNode[]) => nodes.filter((n) => n.type === "create_input");
const asFlowNodes = (nodes: CanvasNode[]) => nodes as unknown as FlowNode[];
const asCanvasNodes = (nodes: FlowNode[]) => nodes as unknown as CanvasNode[];

function CanvasView(props: CanvasProps) {
  const { fitView } = useReactFlow();
  const [nodes, setNodes, onNodesChange] = useNodesState<CanvasNode>([]);
  const [edges, setEdges, onEdgesChange] = useEdgesState<CanvasEdge>([]);
  const [drawerNodeId, setDrawerNodeId] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<CanvasNode | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const nodesRef = useRef(nodes);
  nodesRef.current = nodes;
  const edgesRef = useRef(edges);
  edgesRef.current = edges;
  // The last graph this canvas handed to the page: coming back as the prop,
  // it is already shown.
  const handed = useRef<FlowGraph | null>(null);
  const { subroutineId, onGraphChange } = props;

  const fitNextFrame = useCallback(() => {
    requestAnimationFrame(() => void fitView());
  }, [fitView]);

  const show = useCallback(
    (laid: FlowGraph) => {
      setNodes(asCanvasNodes(laid.nodes));
      setEdges(laid.edges as unknown as CanvasEdge[]);
      builderStore.set((s) => ({ ...s, availableInputs: inputNodes(laid.nodes) }));
      fitNextFrame();
    },
    [setNodes, setEdges, fitNextFrame],
  );

  useEffect(() => {
    if (!props.graph || props.graph === handed.current) return;
    show(isLaidOut(props.graph) ? props.graph : layoutGraph(props.graph));
  }, [props.graph, show]);

  const readGraph = useCallback(async (): Promise<FlowGraph> => {
    const g = subroutineId !== null ? await MacroEditor.GetSubRoutineBlocks(subroutineId) : await MacroEditor.GetCurrentMacroBlocks();
    return { nodes: g?.nodes ?? [], edges: g?.edges ?? [] };
  }, [subroutineId]);

  // After a change: read the graph back, lay it out, show it, hand it over.
  const refresh = useCallback(async () => {
    const laid = layoutGraph(await readGraph());
    show(laid);
    handed.current = laid;
    onGraphChange(laid);
  }, [readGraph, show, onGraphChange]);

  useDocumentEvent<InsertNodeDetail>(INSERT_NODE, (detail) => {
    void (async () => {
      try {
        const current = await readGraph();
        const edge = current.edges.find((e) => e.id === detail.edgeId);
        if (!edge) return;
        const data = detail.data ?? {};
        if (subroutineId !== null) await MacroEditor.AddSubRoutineBlock(subroutineId, detail.blockType, edge, data);
        else await MacroEditor.AddMacroBlock(detail.blockType, edge, data);
        await refresh();
      } catch (e) {
        // A failed insertion leaves the graph as it was and shows nothing.
        console.warn("insertion failed:", errorText(e));
      }
    })();
  });

  // The canvas never deletes by itself: a request opens the dialog, or says
  // why it cannot.
  const requestDelete = useCallback((selection: CanvasNode[]) => {
    const decision = decideDelete(selection.map((node) => ({ id: node.id, type: node.type ?? "", parentId: node.parentId, node })));
    if (decision.kind === "message") notify.error(decision.text);
    else if (decision.kind === "dialog") setDeleting(decision.node.node);
  }, []);

  useDocumentEvent<DeleteNodeDetail>(DELETE_NODE, ({ nodeId }) => {
    const node = nodesRef.current.find((n) => n.id === nodeId);
    if (node) requestDelete([node]);
  });

  const onBeforeDelete: OnBeforeDelete<CanvasNode, CanvasEdge> = useCallback(
    async ({ nodes: chosen }) => {
      requestDelete(chosen);
      return false;
    },
    [requestDelete],
  );

  const confirmDelete = async () => {
    const node = deleting;
    if (!node) return;
    try {
      const flowNode = node as unknown as FlowNode;
      if (subroutineId !== null) await MacroEditor.DeleteSubRoutineBlock(subroutineId, flowNode);
      else await MacroEditor.DeleteMacroBlock(flowNode);
      await refresh();
      setDeleting(null);
    } catch (e) {
      setDeleting(null);
      notify.error(errorText(e));
    }
  };

  const closeDrawer = useCallback(() => {
    setDrawerNodeId(null);
    setNodes((ns) => (ns.some((n) => n.selected) ? ns.map((n) => (n.selected ? { ...n, selected: false } : n)) : ns));
  }, [setNodes]);

  const onSelectionChange: OnSelectionChangeFunc<CanvasNode, CanvasEdge> = useCallback(
    ({ nodes: chosen }) => {
      // An empty selection has nothing left to deselect; several nodes open
      // no form.
      if (chosen.length !== 1) {
        setDrawerNodeId(null);
        return;
      }
      const only = chosen[0]!;
      setDrawerNodeId(TYPES_WITHOUT_FORM.has(only.type ?? "") ? null : only.id);
    },
    [],
  );

  const graphShown = useMemo<FlowGraph>(
    () => ({ nodes: asFlowNodes(nodes), edges: edges as unknown as FlowGraph["edges"] }),
    [nodes, edges],
  );
  const drawerNode = drawerNodeId !== null ? nodes.find((n) => n.id === drawerNodeId) : undefined;

  const submitSettings = async (submission: BlockSubmission) => {
    const node = nodesRef.current.find((n) => n.id === drawerNodeId);
    if (!node) return;
    const flowNode = node as unknown as FlowNode;
    // A refused update shows nothing here and keeps the graph; the form
    // learns of it through the rejection.
    if (subroutineId !== null) await MacroEditor.UpdateSubRoutineBlock(subroutineId, flowNode, submission);
    else await MacroEditor.UpdateMacroBlock(flowNode, submission);
    await refresh();
    setDrawerNodeId(null);
    notify.success("Blocks updated successfully");
  };

  const addInput = async () => {
    try {
      if (subroutineId !== null) await MacroEditor.AddSubRoutineInputNode(subroutineId);
      else await MacroEditor.AddMacroInputNode();
      await refresh();
    } catch (e) {
      notify.error(errorText(e));
    }
  };

  return (
    <div className={drawerNode ? "canvas-area with-drawer" : "canvas-area"}>
      <ReactFlow<CanvasNode, CanvasEdge>
        nodes={nodes}
        edges={edges}
        nodeTypes={nodeTypes}
        edgeTypes={edgeTypes}
        onNodesChange={onNodesChange}
        onEdgesChange={onEdgesChange}
        onBeforeDelete={onBeforeDelete}
        onSelectionChange={onSelectionChange}
        onEdgeMouseEnter={(_, edge) => hoveredEdge.set(edge.id)}
        onEdgeMouseLeave={(_, edge) => hoveredEdge.set((h) => (h === edge.id ? null : h))}
        onNodeDragStop={(_, __, dragged) => {
          const moved = new Map(dragged.map((n) => [n.id, n]));
          const g: FlowGraph = {
            nodes: asFlowNodes(nodesRef.current.map((n) => moved.get(n.id) ?? n)),
            edges: edgesRef.current as unknown as FlowGraph["edges"],
          };
          handed.current = g;
          onGraphChange(g);
        }}
        nodesConnectable={false}
        deleteKeyCode={["Backspace", "Delete"]}
        proOptions={{ hideAttribution: true }}
        minZoom={0.05}
      >
        <Background variant={BackgroundVariant.Dots} color="#ccc" size={2} />
        <Controls>
          <ControlButton
            onClick={() => props.graph && show(layoutGraph(props.graph))}
            title="Lay out again"
            aria-label="Lay out again"
          >
            <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true">
              <path d="M4 4h6v6H4zM14 14h6v6h-6zM7 10v7h7" fill="none" stroke="currentColor" strokeWidth="2" />
            </svg>
          </ControlButton>
        </Controls>
        <Panel position="top-right" className="canvas-menu">
          {menuOpen ? (
            <div className="canvas-menu-actions">
              <Tip text="Add Input">
                <button type="button" className="round-button" aria-label="Add Input" onClick={() => void addInput()}>
                  <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true">
                    <path d="M4 12h10M10 8l4 4-4 4M18 4v16" fill="none" stroke="currentColor" strokeWidth="2" />
                  </svg>
                </button>
              </Tip>
              <Tip text="Test Macro">
                <button type="button" className="round-button" aria-label="Test Macro" onClick={props.onTestMacro}>
                  <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true">
                    <path d="M8 5v14l11-7z" fill="currentColor" />
                  </svg>
                </button>
              </Tip>
            </div>
          ) : null}
          <button
            type="button"
            className="round-button primary"
            aria-label={menuOpen ? "Close Menu" : "Open Menu"}
            aria-expanded={menuOpen}
            onClick={() => setMenuOpen((o) => !o)}
          >
            {menuOpen ? "×" : "☰"}
          </button>
        </Panel>
      </ReactFlow>
      {drawerNode ? (
        <SettingsDrawer
          key={drawerNode.id}
          node={drawerNode as unknown as FlowNode}
          graph={graphShown}
          subroutineId={subroutineId}
          onSubmit={submitSettings}
          onClose={closeDrawer}
        />
      ) : null}
      <DeleteBlockDialog
        node={deleting}
        onCancel={() => setDeleting(null)}
        onConfirm={() => void confirmDelete()}
      />
    </div>
  );
}

export function Canvas(props: CanvasProps) {
  return (
    <ReactFlowProvider>
      <CanvasView {...props} />
    </ReactFlowProvider>
  );
}
