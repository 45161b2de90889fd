// The rules of the block settings forms that do not depend on React: initial
// values, value selections, paste shortcuts, which earlier blocks a picker
// offers, the outputs of a block, and the checks of the forms that the page
// validates itself.
import type { FlowEdge, FlowGraph, FlowNode } from "@/api/flow";

export type SourceOption = "static" | "reference";

// A number given directly or taken from another block's output.
export interface ValueSelection {
  blockConfigSourceOption?: SourceOption | string | null;
  referenceBlockId?: string | null;
  propertyPath?: string | null;
  value?: number | null;
}

export type Values = Record<string, unknown>;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// A form starts from the node's label followed by its settings (a `label` in
// the settings wins).
export function initialValues(node: FlowNode): Values {
  const config = isRecord(node.data.blockConfig) ? node.data.blockConfig : {};
  return structuredClone({ label: node.data.label ?? "", ...config });
}

// A stored selection without a source option counts as static when it has a
// `value` member (even null), else as a reference when it names a block.
export function normalizeSelection(raw: unknown, fallback: ValueSelection): ValueSelection {
  if (!isRecord(raw)) return { ...fallback };
  const s = { ...raw } as ValueSelection;
  if (!s.blockConfigSourceOption) {
    if ("value" in raw) s.blockConfigSourceOption = "static";
    else if ("referenceBlockId" in raw) s.blockConfigSourceOption = "reference";
  }
  return s;
}

// Fills the form's own defaults under the stored values; selections listed in
// `selections` are normalised.
export function withDefaults(values: Values, defaults: Values, selections: string[] = []): Values {
  const out: Values = { ...structuredClone(defaults), ...values };
  for (const key of Object.keys(defaults)) if (out[key] === undefined) out[key] = structuredClone(defaults[key]);
  for (const key of selections) {
    const fallback = (isRecord(defaults[key]) ? defaults[key] : {}) as ValueSelection;
    out[key] = normalizeSelection(values[key], fallback);
  }
  return out;
}

export const staticZero = (): ValueSelection => ({
  blockConfigSourceOption: "static",
  referenceBlockId: null,
  propertyPath: null,
  value: 0,
});

// Switching a selection's source; `clearOther` empties the side left behind.
export function switchSource(sel: ValueSelection, to: SourceOption, clearOther: boolean): ValueSelection {
  const next: ValueSelection = { ...sel, blockConfigSourceOption: to };
  if (clearOther) {
    if (to === "static") {
      next.referenceBlockId = null;
      next.propertyPath = null;
    } else {
      next.value = null;
    }
  }
  return next;
}

// ---- Paste shortcuts -------------------------------------------------------

export type PasteShape = "point" | "rect";
export type PasteResult =
  | { kind: "point"; x: number; y: number }
  | { kind: "rect"; x1: number; y1: number; x2: number; y2: number }
  | { kind: "number"; value: number }
  | null;

const num = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

// What a text pasted into a coordinate field fills: the inspector's point
// ({x, y}) or rectangle ({x1, y1, x2, y2}) when the field takes that shape,
// else a plain number for the field itself; anything else nothing.
export function parsePaste(text: string, shape: PasteShape): PasteResult {
  const t = text.trim();
  if (t === "") return null;
  if (t.startsWith("{")) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(t);
    } catch {
      return null;
    }
    if (!isRecord(parsed)) return null;
    if (shape === "point" && num(parsed.x) && num(parsed.y)) return { kind: "point", x: parsed.x, y: parsed.y };
    if (shape === "rect" && num(parsed.x1) && num(parsed.y1) && num(parsed.x2) && num(parsed.y2)) {
      return { kind: "rect", x1: parsed.x1, y1: parsed.y1, x2: parsed.x2, y2: parsed.y2 };
    }
    return null;
  }
  const n = Number(t);
  return Number.isFinite(n) ? { kind: "number", value: n } : null;
}

export const staticOf = (value: number): ValueSelection => ({
  blockConfigSourceOption: "static",
  referenceBlockId: null,
  propertyPath: null,
  value,
});

// ---- Number fields ---------------------------------------------------------

export type NumberKind = "int" | "dec";

// The number a field's text spells: undefined for empty text, NaN for text
// that is not a number.
export function parseNumberText(text: string, kind: NumberKind): number | undefined {
  const t = text.trim();
  if (t === "") return undefined;
  const pattern = kind === "int" ? /^[-+]?\d+$/ : /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/;
  if (!pattern.test(t)) return Number.NaN;
  return kind === "int" ? Number.parseInt(t, 10) : Number(t);
}

// ---- Block picker ----------------------------------------------------------

const rankOf = (n: FlowNode | undefined): number => (typeof n?.data.rank === "number" ? n.data.rank : 0);

// A node's layer counted from the top of the graph: a loop child's own layer
// lies inside its loop, so the loop's layer is added.
export function effectiveRank(node: FlowNode, byId: Map<string, FlowNode>): number {
  const own = rankOf(node);
  return node.parentId ? own + rankOf(byId.get(node.parentId)) : own;
}

export interface OfferOptions {
  // Types a candidate may have.
  types: readonly string[];
  // Input nodes are offered in every picker but the variable-operation form's.
  includeInputs: boolean;
}

// The blocks a setting of `current` may refer to: input nodes always (unless
// excluded), others only when of an allowed type, not later than `current`,
// outside every loop or in its loop, and on its branch or one enclosing it.
// The block itself is never offered: it cannot read its own output.
export function offeredBlocks(graph: FlowGraph, current: FlowNode, options: OfferOptions): FlowNode[] {
  const byId = new Map(graph.nodes.map((n) => [n.id, n]));
  const self = byId.get(current.id) ?? current;
  const limit = effectiveRank(self, byId);
  return graph.nodes.filter((a) => {
    if (a.id === self.id) return false;
    if (a.type === "create_input") return options.includeInputs;
    if (!options.types.includes(a.type)) return false;
    if (effectiveRank(a, byId) > limit) return false;
    if (a.parentId && a.parentId !== self.parentId) return false;
    const cb = self.data.branch;
    const ab = a.data.branch;
    if (cb && ab && !cb.includes(ab)) return false;
    return true;
  });
}

// ---- Outputs ---------------------------------------------------------------

export interface BlockOutput {
  label: string;
  value: string;
  kind: string;
  description?: string;
}

const FIXED_OUTPUTS: Record<string, BlockOutput[]> = {
  find_object: [
    { label: "Count", value: "count", kind: "number", description: "The number of objects found" },
    { label: "X Position", value: "x", kind: "number", description: "The x position of the found object" },
    { label: "Y Position", value: "y", kind: "number", description: "The y position of the object" },
  ],
  read_text: [
    { label: "Original Text", value: "text", kind: "string", description: "The text found in the scan area" },
    {
      label: "Filtered Text",
      value: "filteredText",
      kind: "string",
      description: "The filtered text according to the specified filters",
    },
  ],
  capture_screenshot: [
    { label: "Screenshot", value: "image", kind: "string", description: "The screenshot of the captured screen" },
  ],
  create_variable: [{ label: "Value", value: "value", kind: "number", description: "The value of the variable" }],
};

export interface InputProperty {
  id?: string;
  name: string;
  type: string;
  defaultValue?: unknown;
  resolver_context?: ResolverContext;
}

export function inputProperties(node: FlowNode | undefined): InputProperty[] {
  const list = node?.data.blockConfig?.properties;
  return Array.isArray(list) ? (list.filter(isRecord) as unknown as InputProperty[]) : [];
}

export function outputsOf(node: FlowNode | undefined): BlockOutput[] {
  if (!node) return [];
  if (node.type === "create_input") {
    return inputProperties(node).map((p) => ({ label: p.name, value: p.name, kind: p.type }));
  }
  return FIXED_OUTPUTS[node.type] ?? [];
}

// The output picker chooses by itself: the only output, else the stored one
// when offered, else the first.
export function chooseOutput(outputs: BlockOutput[], stored: string | null | undefined): string | undefined {
  if (outputs.length === 0) return undefined;
  const [first] = outputs;
  if (outputs.length === 1) return first?.value;
  if (stored && outputs.some((o) => o.value === stored)) return stored;
  return first?.value;
}

// ---- Server messages -------------------------------------------------------

// The program's field messages as dotted paths ("x.value"); `hasError` is not
// a field.
export function flattenMessages(result: Record<string, unknown>, prefix = ""): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(result)) {
    if (!prefix && key === "hasError") continue;
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === "string") out[path] = value;
    else if (isRecord(value)) Object.assign(out, flattenMessages(value, path));
  }
  return out;
}

// Messages whose path is `path` or lies below it.
export function messagesAt(messages: Record<string, string>, path: string): string[] {
  return Object.entries(messages)
    .filter(([p]) => p === path || p.startsWith(`${path}.`))
    .map(([, m]) => m);
}

// ---- Conditional -----------------------------------------------------------

export interface Rule {
  id: string;
  data: { label: string };
}

// The rule heads of a conditional: where its edges lead, when a condition.
export function ruleHeads(graph: FlowGraph, head: FlowNode): Rule[] {
  const byId = new Map(graph.nodes.map((n) => [n.id, n]));
  return graph.edges
    .filter((e: FlowEdge) => e.source === head.id)
    .map((e) => byId.get(e.target))
    .filter((n): n is FlowNode => n !== undefined && n.type === "condition")
    .map((n) => ({ id: n.id, data: { label: n.data.label ?? "" } }));
}

export function addRule(rules: Rule[], newId: () => string): Rule[] {
  return [...rules, { id: newId(), data: { label: `Rule #${rules.length + 1}` } }];
}

// A rule row may be deleted while at least two remain.
export const canDeleteRow = (count: number): boolean => count > 1;

export function checkConditional(label: string, rules: Rule[]): Record<string, string> {
  const m: Record<string, string> = {};
  if (label.trim() === "") m.label = "Label is required";
  rules.forEach((r, i) => {
    if (r.data.label.trim() === "") m[`rules.${i}.label`] = "Label is required";
  });
  return m;
}

export function checkLabelOnly(label: string): Record<string, string> {
  return label.trim() === "" ? { label: "Label is required" } : {};
}

// ---- Input node ------------------------------------------------------------

export type PropertyType = "string" | "number" | "boolean";

// Property names are kept lower case and to a-z, 0-9 and _ while typing.
export function sanitizeName(text: string): string {
  return text.toLowerCase().replace(/[^a-z0-9_]/g, "");
}

export function defaultForType(type: string): unknown {
  if (type === "number") return 0;
  if (type === "boolean") return false;
  return "";
}

export function checkInput(label: string, properties: InputProperty[]): Record<string, string> {
  const m: Record<string, string> = {};
  if (label.trim() === "") m.label = "Label is required";
  const seen = new Set<string>();
  properties.forEach((p, i) => {
    if (p.name === "") m[`properties.${i}.name`] = "Name is required";
    else if (!/^[a-z0-9_]+$/.test(p.name)) {
      m[`properties.${i}.name`] = "Property name can only contain lowercase letters, numbers, and underscores";
    } else if (seen.has(p.name)) m[`properties.${i}.name`] = "Property names must be unique";
    seen.add(p.name);
    const d = p.defaultValue;
    const fits =
      (p.type === "string" && typeof d === "string") ||
      (p.type === "number" && typeof d === "number" && Number.isFinite(d)) ||
      (p.type === "boolean" && typeof d === "boolean");
    if (!fits) m[`properties.${i}.defaultValue`] = "Default value must match the property type.";
  });
  if (Object.keys(m).some((k) => m[k] === "Property names must be unique")) {
    m.properties = "Property names must be unique";
  }
  return m;
}

export function inputSubmission(
  label: string,
  properties: InputProperty[],
  newId: () => string,
): { viewConfig: Values; executionConfig: Values } {
  const props = properties.map((p) => ({ id: p.id || newId(), name: p.name, type: p.type, defaultValue: p.defaultValue }));
  return {
    viewConfig: { label, properties: props },
    executionConfig: {
      name: label,
      type: "create_input",
      properties: props.map((p) => ({
        name: p.name,
        type: p.type,
        resolver_context: { source_type: "static", value: p.defaultValue, target_block_id: null, property_path: null },
      })),
    },
  };
}

// ---- Subroutine call -------------------------------------------------------

export interface ResolverContext {
  source_type: string;
  value: unknown;
  target_block_id: string | null;
  property_path: string | null;
}

// One property row of the subroutine form.
export interface ArgumentRow {
  name: string;
  type: string;
  source: SourceOption;
  value: unknown;
  targetBlockId: string | null;
  propertyPath: string | null;
}

export interface ArgumentInput {
  id: string;
  name: string;
  properties: ArgumentRow[];
}

export interface SavedInputValue {
  id: string;
  name?: string;
  properties?: { name: string; type: string; resolver_context?: ResolverContext }[];
}

// The source kind the program reads a referenced id as.
export function sourceTypeOf(targetBlockId: string | null | undefined): string {
  if (!targetBlockId) return "static";
  if (targetBlockId.startsWith("input-")) return "argument";
  if (targetBlockId.startsWith("var-")) return "variable";
  return "reference";
}

function rowFromContext(name: string, type: string, rc: ResolverContext | undefined): ArgumentRow {
  const reference = rc !== undefined && rc.source_type !== "static" && rc.source_type !== undefined;
  return {
    name,
    type,
    source: reference ? "reference" : "static",
    value: reference ? null : (rc?.value ?? null),
    targetBlockId: rc?.target_block_id ?? null,
    propertyPath: rc?.property_path ?? null,
  };
}

// The rows of a subroutine call: each input property starts from its default
// (or the input's stored resolver context); a saved value of the same name
// and type replaces it; saved values of properties gone are dropped.
export function argumentRows(inputs: FlowNode[], saved: unknown): ArgumentInput[] {
  const savedList = (Array.isArray(saved) ? saved.filter(isRecord) : []) as unknown as SavedInputValue[];
  return inputs.map((input) => {
    const savedInput = savedList.find((s) => s.id === input.id);
    return {
      id: input.id,
      name: input.data.label ?? "",
      properties: inputProperties(input).map((p) => {
        let row =
          p.defaultValue !== undefined && p.defaultValue !== null
            ? rowFromContext(p.name, p.type, {
                source_type: "static",
                value: p.defaultValue,
                target_block_id: null,
                property_path: null,
              })
            : rowFromContext(p.name, p.type, p.resolver_context);
        const hit = savedInput?.properties?.find((sp) => sp.name === p.name && sp.type === p.type);
        if (hit?.resolver_context) row = rowFromContext(p.name, p.type, hit.resolver_context);
        return row;
      }),
    };
  });
}

const isNumeric = (v: unknown): boolean =>
  typeof v === "number" ? Number.isFinite(v) : typeof v === "string" && v.trim() !== "" && Number.isFinite(Number(v));

export function checkArguments(inputs: ArgumentInput[]): Record<string, string> {
  const m: Record<string, string> = {};
  inputs.forEach((input, i) =>
    input.properties.forEach((row, j) => {
      const at = `inputs.${i}.properties.${j}`;
      if (row.source === "static") {
        const v = row.value;
        const missing = v === null || v === undefined || (typeof v === "string" && v.trim() === "");
        if (missing) m[`${at}.value`] = row.type === "number" ? "Valid number is required" : "Value is required";
        else if (row.type === "number" && !isNumeric(v)) m[`${at}.value`] = "Value must be a number";
        else if (row.type === "boolean" && !(v === true || v === false || v === "true" || v === "false")) {
          m[`${at}.value`] = "Value must be a boolean";
        }
      } else {
        if (!row.targetBlockId) m[`${at}.targetBlockId`] = "Target block is required";
        if (!row.propertyPath) m[`${at}.propertyPath`] = "Property path is required";
      }
    }),
  );
  return m;
}

function convertValue(type: string, v: unknown): unknown {
  if (v === null || v === undefined) return null;
  if (type === "number") return typeof v === "number" ? v : Number(v);
  if (type === "boolean") return v === true || v === "true";
  return v;
}

export function subroutineSubmission(
  label: string,
  subroutineId: unknown,
  inputs: ArgumentInput[],
): { viewConfig: Values; executionConfig: Values } {
  const inputValues = inputs.map((input) => ({
    id: input.id,
    name: input.name,
    properties: input.properties.map((row) => {
      const target = row.source === "reference" ? row.targetBlockId : null;
      return {
        name: row.name,
        type: row.type,
        resolver_context: {
          source_type: sourceTypeOf(target),
          value: row.source === "static" ? convertValue(row.type, row.value) : null,
          target_block_id: target || null,
          property_path: row.source === "reference" ? row.propertyPath : null,
        },
      };
    }),
  }));
  const viewConfig = { label, subroutineId, inputValues };
  return {
    viewConfig,
    executionConfig: {
      name: label,
      type: "subroutine",
      subroutineId,
      properties: inputValues.flatMap((i) => i.properties),
    },
  };
}
