import { describe, expect, test } from "vitest";
import type { FlowEdge, FlowGraph, FlowNode } from "@/api/flow";
import { KEY_NAMES, keyGroups, type KeyGroup } from "./keys";
import {
  addRule,
  argumentRows,
  canDeleteRow,
  checkArguments,
  checkConditional,
  checkInput,
  chooseOutput,
  flattenMessages,
  initialValues,
  inputSubmission,
  normalizeSelection,
  offeredBlocks,
  outputsOf,
  parseNumberText,
  parsePaste,
  ruleHeads,
  sanitizeName,
  sourceTypeOf,
  subroutineSubmission,
  switchSource,
  withDefaults,
  type ArgumentRow,
} from "./logic";

const node = (id: string, type: string, rank: number, extra: Partial<FlowNode> = {}, data: Record<string, unknown> = {}): FlowNode => ({
  id,
  type,
  position: { x: 0, y: 0 },
  data: { label: id, rank, branch: "root", ...data },
  ...extra,
});
const edge = (source: string, target: string): FlowEdge => ({
  id: `e${source}-${target}`,
  source,
  target,
  markerEnd: { type: "arrowclosed", color: "#9d3cff" },
  style: { stroke: "#9d3cff" },
});

describe("paste shortcuts", () => {
  test.each([
    ['{"x": 10, "y": 20}', "point", { kind: "point", x: 10, y: 20 }],
    [' {"x1": 1, "y1": 2, "x2": 3, "y2": 4} ', "rect", { kind: "rect", x1: 1, y1: 2, x2: 3, y2: 4 }],
    ["42.5", "point", { kind: "number", value: 42.5 }],
    ["  7 ", "rect", { kind: "number", value: 7 }],
    ['{"x": 10, "y": 20}', "rect", null],
    ['{"x1": 1, "y1": 2, "x2": 3, "y2": 4}', "point", null],
    ['{"x": "10", "y": 20}', "point", null],
    ["{not json", "point", null],
    ["hello", "point", null],
    ["", "rect", null],
    ["[1,2]", "point", null],
  ] as const)("%s into a %s field", (text, shape, want) => {
    expect(parsePaste(text, shape)).toEqual(want);
  });
});

describe("number fields", () => {
  test.each([
    ["", "dec", undefined],
    ["12", "int", 12],
    ["-3", "int", -3],
    ["1.5", "int", Number.NaN],
    ["1.5", "dec", 1.5],
    ["0.8", "dec", 0.8],
    ["abc", "dec", Number.NaN],
    ["1e3", "dec", 1000],
  ] as const)("%j as %s", (text, kind, want) => {
    expect(parseNumberText(text, kind)).toEqual(want);
  });
});

// One graph: inputs; top-level blocks at ranks 1..; a loop L (rank 3) holding
// a find-object and a condition; another loop M; a conditional with two
// sibling branches.
function fixture(): FlowGraph {
  const nodes: FlowNode[] = [
    node("input-a", "create_input", 0, {}, { blockConfig: { properties: [{ id: "p", name: "count", type: "number", defaultValue: 1 }] } }),
    node("start", "start", 1),
    node("fo-top", "find_object", 2),
    node("L", "loop", 3),
    node("L-start", "loop_start", 0, { parentId: "L", extent: "parent" }),
    node("fo-in-L", "find_object", 1, { parentId: "L", extent: "parent" }),
    node("cond-in-L", "condition", 2, { parentId: "L", extent: "parent" }),
    node("rt-late-L", "read_text", 3, { parentId: "L", extent: "parent" }),
    node("M", "loop", 4),
    node("fo-in-M", "find_object", 1, { parentId: "M", extent: "parent" }),
    node("var-top", "create_variable", 5),
    node("cs", "conditional_start", 6),
    node("rule-a", "condition", 7, {}, { branch: "root-AAAA" }),
    node("rt-a", "read_text", 8, {}, { branch: "root-AAAA" }),
    node("rule-b", "condition", 7, {}, { branch: "root-BBBB" }),
    node("rt-b", "read_text", 8, {}, { branch: "root-BBBB" }),
    node("vo-b", "variable_operation", 9, {}, { branch: "root-BBBB" }),
    node("click-b", "click", 9, {}, { branch: "root-BBBB" }),
    node("dflt", "default_condition", 7, {}, { branch: "root-CCCC" }),
    node("cs-end", "conditional_end", 10),
    node("rt-late", "read_text", 11),
    node("end", "end", 12),
  ];
  return { nodes, edges: [edge("cs", "rule-a"), edge("cs", "rule-b"), edge("cs", "dflt"), edge("rule-a", "rt-a")] };
}

const ids = (list: FlowNode[]) => list.map((n) => n.id).sort();
const byId = (g: FlowGraph, id: string) => g.nodes.find((n) => n.id === id)!;
const OPERAND = ["find_object", "read_text", "create_variable"];

describe("block picker offers", () => {
  const g = fixture();
  test.each([
    // Inside loop L (rank 3 + 2 = 5): its own loop's earlier blocks, top-level
    // blocks up to rank 5, inputs; not the later one in L, not loop M.
    ["cond-in-L", OPERAND, true, ["fo-in-L", "fo-top", "input-a", "var-top"]],
    // In branch B: the top level and its own branch, never the sibling A.
    ["vo-b", OPERAND, true, ["fo-top", "input-a", "rt-b", "var-top"]],
    // The variable-operation form never offers inputs.
    ["vo-b", ["create_variable"], false, ["var-top"]],
    // Top level, late: every top-level earlier block of the type; nothing in loops.
    ["end", ["read_text"], true, ["input-a", "rt-late"]],
    ["click-b", ["find_object"], true, ["fo-top", "input-a"]],
    // A block never offers itself.
    ["rt-b", ["read_text", "find_object"], true, ["fo-top", "input-a"]],
  ] as const)("%s with %j (inputs %s)", (current, types, includeInputs, want) => {
    expect(ids(offeredBlocks(g, byId(g, current), { types, includeInputs }))).toEqual([...want].sort());
  });
  test("a later block is never offered", () => {
    const offered = offeredBlocks(g, byId(g, "fo-top"), { types: OPERAND, includeInputs: true });
    expect(ids(offered)).toEqual(["input-a"]);
  });
});

describe("output picker", () => {
  test("outputs by type, an input's by its properties", () => {
    expect(outputsOf(node("f", "find_object", 0)).map((o) => o.value)).toEqual(["count", "x", "y"]);
    expect(outputsOf(node("r", "read_text", 0)).map((o) => o.value)).toEqual(["text", "filteredText"]);
    expect(outputsOf(node("c", "capture_screenshot", 0)).map((o) => o.value)).toEqual(["image"]);
    expect(outputsOf(node("w", "wait", 0))).toEqual([]);
    expect(outputsOf(byId(fixture(), "input-a"))).toEqual([{ label: "count", value: "count", kind: "number" }]);
  });
  test.each([
    ["var-x", "create_variable", null, "value"],
    ["var-x", "create_variable", "other", "value"],
    ["f", "find_object", "y", "y"],
    ["f", "find_object", "gone", "count"],
    ["f", "find_object", null, "count"],
    ["w", "wait", "x", undefined],
  ] as const)("%s (%s) stored %s chooses %s", (id, type, stored, want) => {
    expect(chooseOutput(outputsOf(node(id, type, 0)), stored)).toBe(want);
  });
});

describe("initial values and selections", () => {
  test("the node's label, then its settings; a settings label wins", () => {
    expect(initialValues(node("n", "wait", 0, {}, { label: "A", blockConfig: { duration: 5 } }))).toEqual({ label: "A", duration: 5 });
    expect(initialValues(node("n", "wait", 0, {}, { label: "A", blockConfig: { label: "B" } }))).toEqual({ label: "B" });
  });
  test.each([
    [{ value: null }, "static"],
    [{ value: 3 }, "static"],
    [{ referenceBlockId: "x" }, "reference"],
    [{ blockConfigSourceOption: "reference", value: 1 }, "reference"],
    [{}, undefined],
  ])("%j reads as %s", (raw, want) => {
    expect(normalizeSelection(raw, {}).blockConfigSourceOption).toBe(want);
  });
  test("defaults fill what is missing only", () => {
    expect(withDefaults({ delay: 5 }, { delay: 0, label: "" })).toEqual({ delay: 5, label: "" });
  });
  test("switching the source clears the other side only when asked", () => {
    const sel = { blockConfigSourceOption: "static", value: 4, referenceBlockId: "b", propertyPath: "x" };
    expect(switchSource(sel, "reference", true)).toEqual({ ...sel, blockConfigSourceOption: "reference", value: null });
    expect(switchSource(sel, "static", true)).toEqual({ ...sel, referenceBlockId: null, propertyPath: null });
    expect(switchSource(sel, "reference", false)).toEqual({ ...sel, blockConfigSourceOption: "reference" });
  });
});

describe("server messages", () => {
  test("nested messages become dotted paths", () => {
    expect(
      flattenMessages({ hasError: true, label: "Label is required", x: { value: "Value is required" }, modifiers: { "1": "invalid modifier" } }),
    ).toEqual({ label: "Label is required", "x.value": "Value is required", "modifiers.1": "invalid modifier" });
  });
});

describe("conditional rules", () => {
  const g = fixture();
  test("rule heads are the conditions the head leads to", () => {
    expect(ruleHeads(g, byId(g, "cs"))).toEqual([
      { id: "rule-a", data: { label: "rule-a" } },
      { id: "rule-b", data: { label: "rule-b" } },
    ]);
  });
  test("a new rule is numbered after the rules there", () => {
    const rules = ruleHeads(g, byId(g, "cs"));
    expect(addRule(rules, () => "new-id").at(-1)).toEqual({ id: "new-id", data: { label: "Rule #3" } });
  });
  test("a single rule cannot be deleted", () => {
    expect(canDeleteRow(1)).toBe(false);
    expect(canDeleteRow(2)).toBe(true);
  });
  test("label and rule labels are required", () => {
    expect(checkConditional(" ", [{ id: "a", data: { label: "" } }, { id: "b", data: { label: "ok" } }])).toEqual({
      label: "Label is required",
      "rules.0.label": "Label is required",
    });
  });
});

describe("input node", () => {
  test.each([
    ["My Value", "myvalue"],
    ["a-b_c 9!", "ab_c9"],
    ["ÄÖ", ""],
  ])("%s sanitises to %s", (text, want) => {
    expect(sanitizeName(text)).toBe(want);
  });
  test("duplicates, empty names and defaults of the wrong type are refused", () => {
    const m = checkInput("In", [
      { name: "a", type: "number", defaultValue: 0 },
      { name: "a", type: "string", defaultValue: "x" },
      { name: "", type: "number", defaultValue: "text" },
      { name: "b", type: "boolean", defaultValue: false },
    ]);
    expect(m).toEqual({
      "properties.1.name": "Property names must be unique",
      properties: "Property names must be unique",
      "properties.2.name": "Name is required",
      "properties.2.defaultValue": "Default value must match the property type.",
    });
    expect(checkInput("", [{ name: "ok", type: "string", defaultValue: "" }])).toEqual({ label: "Label is required" });
  });
  test("properties without an id get one", () => {
    const s = inputSubmission("In", [{ name: "a", type: "number", defaultValue: 2 }, { id: "kept", name: "b", type: "string", defaultValue: "" }], () => "fresh");
    expect(s.viewConfig).toEqual({
      label: "In",
      properties: [
        { id: "fresh", name: "a", type: "number", defaultValue: 2 },
        { id: "kept", name: "b", type: "string", defaultValue: "" },
      ],
    });
  });
});

describe("subroutine call", () => {
  test.each([
    [null, "static"],
    ["", "static"],
    ["input-123", "argument"],
    ["var-123", "variable"],
    ["0b3c", "reference"],
  ])("%s reads as %s", (id, want) => {
    expect(sourceTypeOf(id)).toBe(want);
  });

  const input = node("input-s", "create_input", 0, {}, {
    label: "Args",
    blockConfig: {
      properties: [
        { name: "n", type: "number", defaultValue: 3 },
        { name: "flag", type: "boolean", defaultValue: true },
        { name: "t", type: "string", resolver_context: { source_type: "static", value: "hi", target_block_id: null, property_path: null } },
      ],
    },
  });
  test("defaults, then saved values of the same name and type; gone ones dropped", () => {
    const saved = [
      {
        id: "input-s",
        properties: [
          { name: "n", type: "number", resolver_context: { source_type: "reference", value: null, target_block_id: "f1", property_path: "count" } },
          { name: "flag", type: "string", resolver_context: { source_type: "static", value: "x", target_block_id: null, property_path: null } },
          { name: "gone", type: "number", resolver_context: { source_type: "static", value: 1, target_block_id: null, property_path: null } },
        ],
      },
    ];
    const rows = argumentRows([input], saved);
    expect(rows).toEqual([
      {
        id: "input-s",
        name: "Args",
        properties: [
          { name: "n", type: "number", source: "reference", value: null, targetBlockId: "f1", propertyPath: "count" },
          { name: "flag", type: "boolean", source: "static", value: true, targetBlockId: null, propertyPath: null },
          { name: "t", type: "string", source: "static", value: "hi", targetBlockId: null, propertyPath: null },
        ],
      },
    ]);
  });
  test("checks and conversion", () => {
    const rows = argumentRows([input], []);
    const props = rows[0]!.properties as ArgumentRow[];
    props[0]!.value = "abc";
    props[1]!.value = "maybe";
    props[2]!.value = "";
    expect(checkArguments(rows)).toEqual({
      "inputs.0.properties.0.value": "Value must be a number",
      "inputs.0.properties.1.value": "Value must be a boolean",
      "inputs.0.properties.2.value": "Value is required",
    });
    props[0]!.value = null;
    props[2] = { ...props[2]!, source: "reference", targetBlockId: null, propertyPath: null };
    expect(checkArguments(rows)).toMatchObject({
      "inputs.0.properties.0.value": "Valid number is required",
      "inputs.0.properties.2.targetBlockId": "Target block is required",
      "inputs.0.properties.2.propertyPath": "Property path is required",
    });
    props[0]!.value = "12";
    props[1]!.value = "false";
    props[2] = { ...props[2]!, targetBlockId: "var-9", propertyPath: "value" };
    const s = subroutineSubmission("Call", 7, rows);
    expect(s.viewConfig).toEqual({
      label: "Call",
      subroutineId: 7,
      inputValues: [
        {
          id: "input-s",
          name: "Args",
          properties: [
            { name: "n", type: "number", resolver_context: { source_type: "static", value: 12, target_block_id: null, property_path: null } },
            { name: "flag", type: "boolean", resolver_context: { source_type: "static", value: false, target_block_id: null, property_path: null } },
            { name: "t", type: "string", resolver_context: { source_type: "variable", value: null, target_block_id: "var-9", property_path: "value" } },
          ],
        },
      ],
    });
  });
});

describe("key list", () => {
  test("96 keys in five groups, sorted by the shown name", () => {
    const groups = keyGroups();
    expect(KEY_NAMES).toHaveLength(96);
    expect(KEY_NAMES[29]).toBe("KEYCODE_A");
    expect(KEY_NAMES[66]).toBe("KEYCODE_ENTER");
    expect(groups.map((g) => g.name)).toEqual(["Letters", "Numbers", "Navigation", "Media", "Other"]);
    expect(groups.reduce((n, g) => n + g.keys.length, 0)).toBe(96);
    const [letters, numbers, navigation, media, other] = groups as [KeyGroup, KeyGroup, KeyGroup, KeyGroup, KeyGroup];
    expect(letters.keys).toHaveLength(26);
    expect(numbers.keys.map((k) => k.label)).toEqual(["0", "1", "2", "3", "4", "5", "6", "7", "8", "9"]);
    expect(navigation.keys.map((k) => k.label)).toEqual(["BACK", "DPAD_CENTER", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT", "DPAD_UP", "HOME", "MENU", "SEARCH"]);
    expect(media.keys.map((k) => k.label)).toEqual([
      "MEDIA_FAST_FORWARD", "MEDIA_NEXT", "MEDIA_PLAY_PAUSE", "MEDIA_PREVIOUS", "MEDIA_REWIND", "MEDIA_STOP", "MUTE", "VOLUME_DOWN", "VOLUME_UP",
    ]);
    expect(other.keys).toHaveLength(96 - 26 - 10 - 9 - 9);
    expect(letters.keys[0]).toEqual({ label: "A", value: "KEYCODE_A" });
  });
});
