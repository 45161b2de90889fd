// The program binds exactly the operations of the golden list, its objects
// in the golden order: read from the client generated from the program's own
// list (the build folder's, BRINDLE_BRIDGE_DIR).
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test } from "vitest";

const dir = process.env.BRINDLE_BRIDGE_DIR;
const client = dir ? join(dir, "bridge.ts") : "";
const golden = fileURLToPath(new URL("../../tests/fixtures/bound-operations.txt", import.meta.url));

function boundOperations(source: string): { objects: string[]; names: string[] } {
  const objects: string[] = [];
  const names: string[] = [];
  let object = "";
  for (const line of source.split("\n")) {
    const o = /^export const (\w+) = \{$/.exec(line);
    if (o?.[1]) {
      object = o[1];
      objects.push(object);
      continue;
    }
    const op = /^ {2}(\w+)\(.*\): Promise<.*> \{$/.exec(line);
    if (op?.[1] && object) names.push(`${object}.${op[1]}`);
  }
  return { objects, names };
}

test.skipIf(!dir || !existsSync(client))("the program binds the golden list of operations", () => {
  const want = readFileSync(golden, "utf8")
    .split("\n")
    .filter((l) => l && !l.startsWith("#"));
  const wantObjects = [...new Set(want.map((n) => n.split(".")[0]))];
  const { objects, names } = boundOperations(readFileSync(client, "utf8"));
  expect(want).toHaveLength(108);
  expect(wantObjects).toHaveLength(12);
  expect(objects).toEqual(wantObjects);
  const sortedWithin = (list: string[]) =>
    wantObjects.flatMap((o) => list.filter((n) => n.split(".")[0] === o).sort());
  expect(sortedWithin(names)).toEqual(want);
});
