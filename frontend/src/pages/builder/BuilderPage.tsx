// The block editor: one macro and its subroutines as flow graphs. The page
// keeps the main graph, the store keeps the subroutine graphs; every change
// is made by the program and read back.
import { useCallback, useEffect, useState } from "react";
import { Link, Navigate, useParams } from "react-router";
import { MacroEditor, type EditedMacro } from "@/api/editor";
import type { FlowGraph, FlowNode, SubRoutine } from "@/api/flow";
import { errorText } from "@/api/services";
import { EventsOn } from "@/bridge";
import { useStore } from "@/lib/store";
import { PublishDialog } from "@/pages/PublishDialog";
import { notify } from "@/ui/toast";
import { Spinner } from "@/ui/primitives";
import { Canvas } from "./Canvas";
import { BuilderHeader } from "./Header";
import { layoutGraph } from "./layout";
import { builderStore, resetBuilderStore } from "./store";
import { SubroutineTabs } from "./SubroutineTabs";
import { TestPanel } from "./TestPanel";
import { UpdateMacroDialog } from "./UpdateMacroDialog";
import "./builder.css";

type PanelState = "closed" | "open" | "minimized";

// A stored graph as records; anything else is no graph.
export function asGraph(blocks: unknown): FlowGraph | null {
  if (!blocks || typeof blocks !== "object") return null;
  const g = blocks as Partial<FlowGraph>;
  return { nodes: Array.isArray(g.nodes) ? g.nodes : [], edges: Array.isArray(g.edges) ? g.edges : [] };
}

const unselected = (g: FlowGraph | null): FlowGraph | null =>
  g ? { nodes: g.nodes.map((n) => (n.selected ? { ...n, selected: false } : n)), edges: g.edges } : null;

const inputsOf = (g: FlowGraph | null): FlowNode[] => (g ? g.nodes.filter((n) => n.type === "create_input") : []);

function Builder({ macroId }: { macroId: number }) {
  const [macro, setMacro] = useState<EditedMacro | null>(null);
  const [mainGraph, setMainGraph] = useState<FlowGraph | null>(null);
  const [loadError, setLoadError] = useState("");
  const [panel, setPanel] = useState<PanelState>("closed");
  const [editing, setEditing] = useState(false);
  const [publishing, setPublishing] = useState(false);
  const selectedId = useStore(builderStore).selectedSubroutineId;
  const subs = useStore(builderStore).availableSubroutines;

  const load = useCallback(async () => {
    const m = await MacroEditor.GetMacro(macroId);
    resetBuilderStore();
    const raw = unselected(asGraph(m.blocks));
    const main = raw && raw.nodes.length > 0 ? layoutGraph(raw) : raw;
    const subroutines: SubRoutine[] = (m.subroutines ?? []).map((s) => ({ ...s, blocks: unselected(asGraph(s.blocks)) }));
    builderStore.set((s) => ({ ...s, availableInputs: inputsOf(main), availableSubroutines: subroutines }));
    setMacro(m);
    setMainGraph(main);
  }, [macroId]);

  useEffect(() => {
    let live = true;
    load().catch((e: unknown) => {
      if (!live) return;
      setLoadError(errorText(e));
      notify.error(errorText(e));
    });
    return () => {
      live = false;
    };
  }, [load]);

  // A rename or deletion elsewhere: load again and rebuild the tabs; if that
  // fails, the whole window starts over.
  useEffect(() => {
    const after = (message: string) => () => {
      void (async () => {
        try {
          await load();
          await MacroEditor.RequestValidationStatus();
          notify.success(message);
        } catch {
          window.location.reload();
        }
      })();
    };
    const offRenamed = EventsOn("macro:subroutine-renamed", after("Subroutine renamed"));
    const offDeleted = EventsOn("macro:subroutine-deleted", after("Subroutine deleted"));
    return () => {
      offRenamed();
      offDeleted();
    };
  }, [load]);

  const onGraphChange = useCallback(
    (graph: FlowGraph) => {
      if (selectedId === null) {
        setMainGraph(graph);
        return;
      }
      builderStore.set((s) => ({
        ...s,
        availableSubroutines: s.availableSubroutines.map((x) => (x.id === selectedId ? { ...x, blocks: graph } : x)),
      }));
    },
    [selectedId],
  );

  if (!macro) {
    return (
      <div className="builder-page builder-loading">
        {loadError ? (
          <>
            <p className="field-error" role="alert">
              {loadError}
            </p>
            <Link to="/macros">Back to the macros</Link>
          </>
        ) : (
          <Spinner />
        )}
      </div>
    );
  }

  const active = selectedId === null ? mainGraph : (subs.find((s) => s.id === selectedId)?.blocks ?? null);
  return (
    <div className="builder-page">
      <BuilderHeader
        name={macro.name}
        owned={macro.is_owned}
        listed={Boolean(macro.marketplace_id)}
        onEdit={() => setEditing(true)}
        onPublish={() => setPublishing(true)}
      />
      <SubroutineTabs macro={macro} />
      <Canvas
        key={selectedId === null ? "main" : `sub-${selectedId}`}
        graph={active}
        subroutineId={selectedId}
        onGraphChange={onGraphChange}
        onTestMacro={() => setPanel("open")}
      />
      {panel !== "closed" ? (
        <TestPanel
          macroId={macro.id}
          hidden={panel === "minimized"}
          onMinimize={() => setPanel("minimized")}
          onClose={() => setPanel("closed")}
        />
      ) : null}
      <UpdateMacroDialog open={editing} onOpenChange={setEditing} macro={macro} mainGraph={mainGraph} onSaved={setMacro} />
      {macro.is_owned ? (
        <PublishDialog
          open={publishing}
          onOpenChange={setPublishing}
          target={{ macroId: macro.id, marketplaceId: macro.marketplace_id ?? null }}
        />
      ) : null}
    </div>
  );
}

// "/builder/:macroId"; without a usable macro id the page goes to the list.
export function BuilderPage() {
  const { macroId } = useParams();
  if (!macroId || !/^[0-9]+$/.test(macroId) || Number(macroId) <= 0 || Number(macroId) > 0xffffffff) {
    return <Navigate to="/macros" replace />;
  }
  return <Builder key={macroId} macroId={Number(macroId)} />;
}
