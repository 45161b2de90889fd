// The UI listens only to events of the golden list, the fifteen the program
// emits: a misspelt name would leave a listener that never hears anything.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test } from "vitest";

const golden = readFileSync(fileURLToPath(new URL("../../tests/fixtures/events.txt", import.meta.url)), "utf8")
  .split("\n")
  .filter((l) => l && !l.startsWith("#"));
const src = fileURLToPath(new URL("..", import.meta.url));

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

test("the golden list holds the fifteen events once each", () => {
  expect(golden).toHaveLength(15);
  expect(new Set(golden).size).toBe(15);
});

test("every event the UI listens to is one the program emits", () => {
  const listened = new Set<string>();
  for (const file of sources(src)) {
    for (const m of readFileSync(file, "utf8").matchAll(/(?:EventsOn|\bon)\(\s*["']([a-z]+:[a-z_-]+)["']/g)) {
      listened.add(m[1] as string);
    }
  }
  expect(listened.size).toBeGreaterThan(5);
  for (const name of listened) expect(golden).toContain(name);
});
