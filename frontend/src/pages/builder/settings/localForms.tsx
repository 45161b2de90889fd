// The forms the page checks itself: conditional rules, input properties,
// subroutine arguments and the label-only blocks.
import { useEffect, useMemo, useRef, useState } from "react";
import { useStore } from "@/lib/store";
import type { FlowNode } from "@/api/flow";
import { builderStore } from "../store";
import {
  addRule,
  argumentRows,
  canDeleteRow,
  checkArguments,
  checkConditional,
  checkInput,
  checkLabelOnly,
  defaultForType,
  inputProperties,
  inputSubmission,
  messagesAt,
  ruleHeads,
  sanitizeName,
  subroutineSubmission,
  type ArgumentInput,
  type ArgumentRow,
  type InputProperty,
  type Rule,
} from "./logic";
import { LabelField, SettingsFormShell } from "./forms";
import { saveLocal, useSettings, type FormContext } from "./useSettings";
import { BlockPicker, ChoiceField, Messages, NumberInput, OutputPicker, SettingsField, TextInput, Toggle2 } from "./widgets";
import { Select } from "@/ui/primitives";

const uuid = (): string => crypto.randomUUID();
const text = (v: unknown): string => (typeof v === "string" ? v : "");

export function LabelOnlyForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(ctx.node, { label: "" });
  return (
    <SettingsFormShell
      messages={state.messages}
      onSubmit={() =>
        saveLocal(state, ctx, checkLabelOnly(text(state.values.label)), () => ({
          viewConfig: structuredClone(state.values),
          executionConfig: {},
        }))
      }
    >
      <LabelField state={state} />
    </SettingsFormShell>
  );
}

export function ConditionalForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(ctx.node, { label: "" });
  const [rules, setRules] = useState<Rule[]>(() => ruleHeads(ctx.graph, ctx.node));
  const label = text(state.values.label);
  const save = () =>
    saveLocal(state, ctx, checkConditional(label, rules), () => ({
      viewConfig: { label, rules: rules.map((r) => ({ id: r.id, type: "condition", data: { label: r.data.label } })) },
      executionConfig: {},
    }));
  return (
    <SettingsFormShell messages={state.messages} onSubmit={save}>
      <LabelField state={state} />
      <div className="field settings-field">
        <span className="field-label">Rules</span>
        {rules.map((r, i) => (
          <div key={r.id} className="settings-row">
            <input
              className="input"
              aria-label={`Rule ${i + 1} label`}
              value={r.data.label}
              onChange={(e) => setRules((list) => list.map((x) => (x.id === r.id ? { ...x, data: { label: e.target.value } } : x)))}
            />
            <button
              type="button"
              className="button secondary small"
              aria-label={`Delete rule ${i + 1}`}
              disabled={!canDeleteRow(rules.length)}
              onClick={() => setRules((list) => list.filter((x) => x.id !== r.id))}
            >
              ×
            </button>
            <Messages list={messagesAt(state.messages, `rules.${i}.label`)} />
          </div>
        ))}
        <button type="button" className="button secondary small" onClick={() => setRules((list) => addRule(list, uuid))}>
          Add rule
        </button>
      </div>
    </SettingsFormShell>
  );
}

// Puts the saved input node into the page store: the active tab's inputs
// and, on a subroutine tab, that subroutine's graph.
function storeInput(node: FlowNode, viewConfig: Record<string, unknown>, subroutineId: number | null): void {
  const { label, ...config } = viewConfig;
  const updated: FlowNode = {
    ...node,
    data: { ...node.data, label: text(label), blockConfig: { ...(node.data.blockConfig ?? {}), ...config } },
  };
  const swap = (list: FlowNode[]) => list.map((n) => (n.id === node.id ? updated : n));
  builderStore.set((s) => ({
    ...s,
    availableInputs: s.availableInputs.some((n) => n.id === node.id) ? swap(s.availableInputs) : [...s.availableInputs, updated],
    availableSubroutines:
      subroutineId === null
        ? s.availableSubroutines
        : s.availableSubroutines.map((sub) =>
            sub.id === subroutineId && sub.blocks ? { ...sub, blocks: { ...sub.blocks, nodes: swap(sub.blocks.nodes) } } : sub,
          ),
  }));
}

export function InputForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(ctx.node, { label: "" });
  const [props, setProps] = useState<InputProperty[]>(() => {
    const list = inputProperties(ctx.node).map((p) => ({ ...p }));
    return list.length ? list : [{ id: uuid(), name: "", type: "number", defaultValue: 0 }];
  });
  const label = text(state.values.label);
  const patch = (i: number, p: Partial<InputProperty>) => setProps((list) => list.map((x, j) => (j === i ? { ...x, ...p } : x)));
  const save = () =>
    saveLocal(
      state,
      ctx,
      checkInput(label, props),
      () => inputSubmission(label, props, uuid),
      (s) => storeInput(ctx.node, s.viewConfig, ctx.subroutineId),
    );
  return (
    <SettingsFormShell messages={state.messages} onSubmit={save}>
      <LabelField state={state} />
      <div className="field settings-field">
        <span className="field-label">Properties</span>
        {props.map((p, i) => (
          <div key={p.id ?? i} className="settings-row settings-property">
            <input
              className="input"
              placeholder="Name"
              aria-label={`Property ${i + 1} name`}
              value={p.name}
              onChange={(e) => patch(i, { name: sanitizeName(e.target.value) })}
            />
            <Select
              label={`Property ${i + 1} type`}
              value={p.type}
              onValueChange={(t) => patch(i, { type: t, defaultValue: defaultForType(t) })}
              options={[
                { value: "string", label: "String" },
                { value: "number", label: "Number" },
                { value: "boolean", label: "Boolean" },
              ]}
            />
            {p.type === "boolean" ? (
              <Select
                label={`Property ${i + 1} default value`}
                value={p.defaultValue === true ? "true" : p.defaultValue === false ? "false" : ""}
                onValueChange={(v) => patch(i, { defaultValue: v === "true" })}
                options={[
                  { value: "true", label: "True" },
                  { value: "false", label: "False" },
                ]}
              />
            ) : p.type === "number" ? (
              <NumberInput
                id={`settings-default-${i}`}
                label={`Property ${i + 1} default value`}
                kind="dec"
                value={typeof p.defaultValue === "number" ? p.defaultValue : undefined}
                onChange={(v) => patch(i, { defaultValue: typeof v === "number" ? v : 0 })}
              />
            ) : (
              <input
                className="input"
                aria-label={`Property ${i + 1} default value`}
                value={text(p.defaultValue)}
                onChange={(e) => patch(i, { defaultValue: e.target.value })}
              />
            )}
            <button
              type="button"
              className="button secondary small"
              aria-label={`Delete property ${i + 1}`}
              disabled={!canDeleteRow(props.length)}
              onClick={() => setProps((list) => list.filter((_, j) => j !== i))}
            >
              ×
            </button>
            <Messages list={[...messagesAt(state.messages, `properties.${i}.name`), ...messagesAt(state.messages, `properties.${i}.defaultValue`)]} />
          </div>
        ))}
        <Messages list={state.messages.properties ? [state.messages.properties] : []} />
        <button
          type="button"
          className="button secondary small"
          onClick={() => setProps((list) => [...list, { id: uuid(), name: "", type: "number", defaultValue: 0 }])}
        >
          {" Add Property"}
        </button>
      </div>
    </SettingsFormShell>
  );
}

export function SubroutineForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(ctx.node, { label: "" });
  const { availableSubroutines } = useStore(builderStore);
  const subroutineId = ctx.node.data.blockConfig?.subroutineId;
  const inputNodes = useMemo(() => {
    const sub = availableSubroutines.find((s) => String(s.id) === String(subroutineId));
    return (sub?.blocks?.nodes ?? []).filter((n) => n.type === "create_input");
  }, [availableSubroutines, subroutineId]);
  const [inputs, setInputs] = useState<ArgumentInput[]>(() => argumentRows(inputNodes, ctx.node.data.blockConfig?.inputValues));
  // The called subroutine's inputs may arrive after the form opened.
  const firstInputs = useRef(inputNodes);
  useEffect(() => {
    if (firstInputs.current === inputNodes) return;
    firstInputs.current = inputNodes;
    setInputs(argumentRows(inputNodes, ctx.node.data.blockConfig?.inputValues));
  }, [inputNodes, ctx.node]);
  const [closed, setClosed] = useState<Set<string>>(new Set());
  const label = text(state.values.label);
  const patch = (i: number, j: number, p: Partial<ArgumentRow>) =>
    setInputs((list) =>
      list.map((input, a) => (a !== i ? input : { ...input, properties: input.properties.map((row, b) => (b === j ? { ...row, ...p } : row)) })),
    );
  const scope = useMemo(() => ({ graph: ctx.graph, current: ctx.node }), [ctx.graph, ctx.node]);
  const save = () => saveLocal(state, ctx, checkArguments(inputs), () => subroutineSubmission(label, subroutineId, inputs));
  return (
    <SettingsFormShell messages={state.messages} onSubmit={save}>
      <SettingsField id="settings-label" label="Label">
        <TextInput id="settings-label" value={label} readOnly onChange={() => undefined} />
      </SettingsField>
      <div className="field settings-field">
        <span className="field-label">Inputs</span>
        {inputs.length === 0 ? <p className="muted">No inputs available for this subroutine</p> : null}
        {inputs.map((input, i) => {
          const open = !closed.has(input.id);
          return (
            <section key={input.id} className="settings-card" aria-label={input.name}>
              <button
                type="button"
                className="settings-card-title"
                aria-expanded={open}
                onClick={() =>
                  setClosed((s) => {
                    const n = new Set(s);
                    if (n.has(input.id)) n.delete(input.id);
                    else n.add(input.id);
                    return n;
                  })
                }
              >
                {input.name}
              </button>
              {open
                ? input.properties.map((row, j) => {
                    const at = (k: string) => messagesAt(state.messages, `inputs.${i}.properties.${j}.${k}`);
                    const block = ctx.graph.nodes.find((n) => n.id === row.targetBlockId);
                    return (
                      <div key={row.name} className="settings-argument">
                        <span className="field-label">{row.name}</span>
                        <Toggle2
                          label={`${row.name} source`}
                          value={row.source}
                          options={[
                            { value: "static", label: "Static" },
                            { value: "reference", label: "Other Block" },
                          ]}
                          onChange={(v) => patch(i, j, { source: v })}
                        />
                        {row.source === "static" ? (
                          row.type === "boolean" ? (
                            <ChoiceField
                              id={`arg-${i}-${j}`}
                              label={row.name}
                              placeholder="Select a value"
                              value={row.value === true || row.value === "true" ? "true" : row.value === false || row.value === "false" ? "false" : undefined}
                              onChange={(v) => patch(i, j, { value: v === "true" })}
                              options={[
                                { value: "true", label: "True" },
                                { value: "false", label: "False" },
                              ]}
                              messages={at("value")}
                            />
                          ) : row.type === "number" ? (
                            <>
                              <NumberInput
                                id={`arg-${i}-${j}`}
                                label={row.name}
                                kind="dec"
                                emptyAs="null"
                                value={typeof row.value === "number" ? row.value : row.value === null ? null : Number(row.value)}
                                onChange={(v) => patch(i, j, { value: v ?? null })}
                              />
                              <Messages list={at("value")} />
                            </>
                          ) : (
                            <>
                              <TextInput id={`arg-${i}-${j}`} label={row.name} value={text(row.value)} onChange={(v) => patch(i, j, { value: v })} />
                              <Messages list={at("value")} />
                            </>
                          )
                        ) : (
                          <>
                            <BlockPicker
                              label={row.name}
                              scope={scope}
                              types={["find_object", "create_variable", "read_text"]}
                              value={row.targetBlockId}
                              onChange={(id) => patch(i, j, { targetBlockId: id, propertyPath: null })}
                            />
                            <Messages list={at("targetBlockId")} />
                            {block ? (
                              <OutputPicker
                                label={`${row.name} output`}
                                block={block}
                                value={row.propertyPath}
                                onChange={(p) => patch(i, j, { propertyPath: p })}
                              />
                            ) : null}
                            <Messages list={at("propertyPath")} />
                          </>
                        )}
                      </div>
                    );
                  })
                : null}
            </section>
          );
        })}
      </div>
    </SettingsFormShell>
  );
}
