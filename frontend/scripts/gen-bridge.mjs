#!/usr/bin/env node
// Writes the typed bridge client (OUT/bridge.ts) from the program's list of
// bound operations: read from a JSON file (--describe) or from the standard
// output of the describe program (--describe-program). The file is replaced
// only when its text changes, so an unchanged list rebuilds nothing.
//
//   node scripts/gen-bridge.mjs (--describe FILE | --describe-program PROGRAM)
//        --out DIR [--call-by name|number] [--models MODULE] [--runtime MODULE]
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { DescribeError, generateClient } from "./gen-bridge-lib.mjs";

function main() {
  const { values } = parseArgs({
    options: {
      describe: { type: "string" },
      "describe-program": { type: "string" },
      out: { type: "string" },
      "call-by": { type: "string", default: "name" },
      models: { type: "string" },
      runtime: { type: "string", default: "@/bridge/runtime" },
    },
    strict: true,
  });
  if (!values.out || Boolean(values.describe) === Boolean(values["describe-program"])) {
    throw new DescribeError("usage: gen-bridge.mjs (--describe FILE | --describe-program PROGRAM) --out DIR");
  }

  let text;
  let source;
  if (values.describe) {
    source = values.describe;
    text = readFileSync(source, "utf8");
  } else {
    source = values["describe-program"];
    text = execFileSync(source, [], { encoding: "utf8", stdio: ["ignore", "pipe", "inherit"], maxBuffer: 64 << 20 });
  }
  let list;
  try {
    list = JSON.parse(text);
  } catch (error) {
    throw new DescribeError(`${source}: not JSON: ${error.message}`);
  }

  const code = generateClient(list, {
    callBy: values["call-by"],
    models: values.models,
    runtime: values.runtime,
  });
  mkdirSync(values.out, { recursive: true });
  const target = join(values.out, "bridge.ts");
  let old;
  try {
    old = readFileSync(target, "utf8");
  } catch {
    old = undefined;
  }
  if (old === code) return;
  const temp = `${target}.${process.pid}.tmp`;
  writeFileSync(temp, code);
  renameSync(temp, target);
}

try {
  main();
} catch (error) {
  console.error(`gen-bridge: ${error instanceof DescribeError ? error.message : error.stack || error}`);
  process.exit(1);
}
