import { describe, expect, test } from "vitest";
import { insertCatalogue } from "./catalogue";

const names = (groups: ReturnType<typeof insertCatalogue>) => groups.flatMap((g) => g.entries.map((e) => e.name));
const LOOP_ONLY = ["Exit Loop", "Exit Loop If", "Start Over", "Start Over If"];

describe("insertCatalogue", () => {
  test("a top-level edge offers Loop and none of the loop exits", () => {
    const groups = insertCatalogue("", false, []);
    expect(groups.map((g) => g.name)).toEqual([
      "User Interaction",
      "Content Recognition",
      "Variables",
      "System",
      "Flow Control",
      "Debug",
    ]);
    expect(names(groups)).toContain("Loop");
    for (const n of LOOP_ONLY) expect(names(groups)).not.toContain(n);
    expect(groups.find((g) => g.name === "Flow Control")!.entries.map((e) => e.name)).toEqual(["Conditional", "Loop"]);
  });

  test("an edge inside a loop offers the four loop exits but no Loop", () => {
    const flow = insertCatalogue("", true, []).find((g) => g.name === "Flow Control")!;
    expect(flow.entries.map((e) => e.name)).toEqual(["Conditional", ...LOOP_ONLY]);
  });

  test.each([
    ["ocr", false, ["Read Text"]],
    ["OCR", false, ["Read Text"]],
    ["xyzzy", false, []],
    ["break", false, []],
    ["break", true, ["Exit Loop", "Exit Loop If"]],
    ["keyboard", false, ["Input Text", "Key Press"]],
    ["image", false, ["Find Object", "Capture Screenshot"]],
    ["log", false, ["Log"]],
    ["repeat", true, []],
  ])("search %s (in loop: %s)", (search, inLoop, expected) => {
    expect(names(insertCatalogue(search, inLoop, []))).toEqual(expected);
  });

  test("subroutines are offered by name, in lower case, and by function", () => {
    const subs = [
      { id: 4, name: "Collect Coins" },
      { id: 9, name: "Heal" },
    ];
    const group = insertCatalogue("", false, subs).at(-1)!;
    expect(group.name).toBe("Subroutines");
    expect(group.entries.map((e) => [e.name, e.blockType, e.data])).toEqual([
      ["Collect Coins", "subroutine", { subRoutine: { id: 4, name: "Collect Coins" } }],
      ["Heal", "subroutine", { subRoutine: { id: 9, name: "Heal" } }],
    ]);
    expect(names(insertCatalogue("coins", false, subs))).toEqual(["Collect Coins"]);
    expect(names(insertCatalogue("function", true, subs))).toEqual(["Collect Coins", "Heal"]);
    // Other entries carry an empty map.
    expect(insertCatalogue("click", false, subs)[0]!.entries[0]!.data).toEqual({});
  });
});
