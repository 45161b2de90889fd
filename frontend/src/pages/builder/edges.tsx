// The insertion edge: a curve from the source's bottom handle to the
// target's top handle with an insert button at its middle, shown while the
// pointer is over the edge or the button. Edges without a type (a
// conditional head to its branch heads) are the canvas's default edge.
import { BaseEdge, EdgeLabelRenderer, getBezierPath, type Edge, type EdgeProps, type EdgeTypes } from "@xyflow/react";
import { Popover } from "radix-ui";
import { useState } from "react";
import { createStore, useStore } from "@/lib/store";
import { insertCatalogue } from "./catalogue";
import { builderStore } from "./store";
import { sendInsertNode } from "./pageEvents";

export type CanvasEdge = Edge<{ loopId?: string }>;

// The edge under the pointer, set by the canvas and by the buttons.
export const hoveredEdge = createStore<string | null>(null);

export function InsertMenu({ edgeId, inLoop, onChosen }: { edgeId: string; inLoop: boolean; onChosen: () => void }) {
  const [search, setSearch] = useState("");
  const subroutines = useStore(builderStore).availableSubroutines;
  const groups = insertCatalogue(
    search,
    inLoop,
    subroutines.map((s) => ({ id: s.id, name: s.name })),
  );
  return (
    <div className="insert-menu">
      <input
        className="input insert-search"
        type="search"
        placeholder="Search blocks..."
        aria-label="Search blocks"
        value={search}
        autoFocus
        onChange={(e) => setSearch(e.target.value)}
      />
      <div className="insert-groups">
        {groups.length === 0 ? <p className="insert-empty">No matching nodes found</p> : null}
        {groups.map((g) => (
          <section key={g.name} className="insert-group" aria-label={g.name}>
            <h4 className="insert-group-title">{g.name}</h4>
            {g.entries.map((e) => (
              <button
                key={`${e.blockType}-${e.name}`}
                type="button"
                className="insert-entry"
                onClick={() => {
                  onChosen();
                  sendInsertNode({ edgeId, blockType: e.blockType, data: e.data });
                }}
              >
                {e.name}
              </button>
            ))}
          </section>
        ))}
      </div>
    </div>
  );
}

function EdgeWithButton(props: EdgeProps<CanvasEdge>) {
  const [path, labelX, labelY] = getBezierPath({
    sourceX: props.sourceX,
    sourceY: props.sourceY,
    sourcePosition: props.sourcePosition,
    targetX: props.targetX,
    targetY: props.targetY,
    targetPosition: props.targetPosition,
    curvature: 0.25,
  });
  const hovered = useStore(hoveredEdge) === props.id;
  const [open, setOpen] = useState(false);
  const inLoop = Boolean(props.data?.loopId);
  return (
    <>
      <BaseEdge id={props.id} path={path} markerEnd={props.markerEnd} style={props.style} className="stroke-primary-600" />
      <EdgeLabelRenderer>
        <div
          className={hovered || open ? "edge-insert visible nodrag nopan" : "edge-insert nodrag nopan"}
          style={{ transform: `translate(-50%, -50%) translate(${labelX}px, ${labelY}px)` }}
          onMouseEnter={() => hoveredEdge.set(props.id)}
          onMouseLeave={() => hoveredEdge.set((h) => (h === props.id ? null : h))}
          data-edge-id={props.id}
        >
          <Popover.Root open={open} onOpenChange={setOpen}>
            <Popover.Trigger asChild>
              <button type="button" className="edge-insert-button" aria-label="Insert block">
                +
              </button>
            </Popover.Trigger>
            <Popover.Portal>
              <Popover.Content className="insert-popover" sideOffset={6} collisionPadding={8} aria-label="Insert block menu">
                <InsertMenu edgeId={props.id} inLoop={inLoop} onChosen={() => setOpen(false)} />
              </Popover.Content>
            </Popover.Portal>
          </Popover.Root>
        </div>
      </EdgeLabelRenderer>
    </>
  );
}

export const edgeTypes: EdgeTypes = { "edge-with-button": EdgeWithButton };
