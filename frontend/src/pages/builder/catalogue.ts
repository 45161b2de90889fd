// The insert menu's catalogue: which blocks an edge offers, grouped, for a
// search text. The entry names differ from the labels new blocks get.
import type { BlockType } from "@/api/flow";

export interface CatalogueEntry {
  name: string;
  blockType: BlockType;
  terms: string[];
  // Extra data sent with the insertion; an empty map for most entries.
  data: Record<string, unknown>;
}

export interface CatalogueGroup {
  name: string;
  entries: CatalogueEntry[];
}

const entry = (name: string, blockType: BlockType, terms: string[]): CatalogueEntry => ({
  name,
  blockType,
  terms,
  data: {},
});

const FIXED: CatalogueGroup[] = [
  {
    name: "User Interaction",
    entries: [
      entry("Click", "click", ["tap", "press", "mouse", "button", "touch"]),
      entry("Swipe", "swipe", ["drag", "scroll", "slide", "gesture"]),
      entry("Input Text", "input_text", ["type", "keyboard", "enter", "write"]),
      entry("Key Press", "key_press", ["keyboard", "shortcut", "hotkey", "button"]),
    ],
  },
  {
    name: "Content Recognition",
    entries: [
      entry("Find Object", "find_object", ["locate", "search", "detect", "image", "element"]),
      entry("Read Text", "read_text", ["ocr", "extract", "scan", "recognize"]),
      entry("Capture Screenshot", "capture_screenshot", ["photo", "snapshot", "screen", "image"]),
    ],
  },
  {
    name: "Variables",
    entries: [
      entry("Create Variable", "create_variable", ["var", "set", "store", "value", "define"]),
      entry("Variable Operation", "variable_operation", ["calculate", "math", "compute", "arithmetic", "modify"]),
    ],
  },
  {
    name: "System",
    entries: [
      entry("Open App", "open_app", ["launch", "start", "run", "program", "application"]),
      entry("Wait", "wait", ["delay", "sleep", "pause", "timeout"]),
    ],
  },
  {
    name: "Flow Control",
    entries: [
      entry("Conditional", "conditional_start", ["if", "condition", "check", "branch", "decision"]),
      entry("Loop", "loop", ["repeat", "while", "for", "foreach", "iterate"]),
      entry("Exit Loop", "loop_break", ["break", "stop", "end", "escape"]),
      entry("Exit Loop If", "loop_break_if", ["break", "stop", "end", "escape", "condition", "if"]),
      entry("Start Over", "loop_continue", ["continue", "restart", "skip", "next"]),
      entry("Start Over If", "loop_continue_if", ["continue", "restart", "skip", "next", "condition", "if"]),
    ],
  },
  { name: "Debug", entries: [entry("Log", "log", [])] },
];

// Offered only inside a loop.
const LOOP_ONLY: ReadonlySet<string> = new Set(["loop_break", "loop_break_if", "loop_continue", "loop_continue_if"]);

export interface SubroutineRef {
  id: number;
  name: string;
}

// The groups an edge offers: `inLoop` for an edge with `loopId` in its data
// (no loop inside a loop; the loop exits only there). Groups without a
// matching entry are left out; an empty result means "No matching nodes found".
export function insertCatalogue(search: string, inLoop: boolean, subroutines: SubroutineRef[]): CatalogueGroup[] {
  const needle = search.toLowerCase();
  const matches = (e: CatalogueEntry) =>
    e.name.toLowerCase().includes(needle) || e.terms.some((t) => t.includes(needle));
  const allowed = (e: CatalogueEntry) => (inLoop ? e.blockType !== "loop" : !LOOP_ONLY.has(e.blockType));
  const groups: CatalogueGroup[] = [
    ...FIXED,
    {
      name: "Subroutines",
      entries: subroutines.map((s) => ({
        name: s.name,
        blockType: "subroutine" as const,
        terms: [s.name.toLowerCase(), "function", "subroutine"],
        data: { subRoutine: { id: s.id, name: s.name } },
      })),
    },
  ];
  return groups
    .map((g) => ({ name: g.name, entries: g.entries.filter((e) => allowed(e) && matches(e)) }))
    .filter((g) => g.entries.length > 0);
}
