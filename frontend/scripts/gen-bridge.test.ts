import { execFileSync, spawnSync } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, describe, expect, it, vi } from "vitest";
import { DescribeError, generateClient, parseType } from "./gen-bridge-lib.mjs";

const here = new URL(".", import.meta.url).pathname;
const fixture = JSON.parse(readFileSync(join(here, "../tests/fixtures/describe-bridge.json"), "utf8"));
const scratch = mkdtempSync(join(tmpdir(), "gen-bridge-"));

afterAll(() => rmSync(scratch, { recursive: true, force: true }));
afterEach(() => vi.unstubAllGlobals());

const op = (over: Record<string, unknown>) => ({
  object: "App",
  name: "GetCurrentVersion",
  number: 0,
  params: [],
  result: "string",
  ...over,
});

describe("generated client", () => {
  it("calls each operation by its qualified name with its arguments in order", async () => {
    const dir = mkdtempSync(join(scratch, "client-"));
    writeFileSync(join(dir, "bridge.ts"), generateClient(fixture));
    const calls: [string, unknown[]][] = [];
    vi.stubGlobal("window", {
      bridge: {
        Call: async (name: string, ...args: unknown[]) => {
          calls.push([name, args]);
          if (name === "MacroExecutionService.StopDevice") throw new Error(`device ${args[0]} not found`);
          return name === "App.GetCurrentVersion" ? "1.0.9" : null;
        },
      },
    });
    const client = await import(join(dir, "bridge.ts"));
    expect(Object.keys(client)).toEqual([
      "App",
      "AuthService",
      "MacroService",
      "MacroExecutionService",
      "EmulatorPortScannerService",
      "UserImageService",
      "UpdaterService",
    ]);
    await expect(client.App.GetCurrentVersion()).resolves.toBe("1.0.9");
    await client.AuthService.LoginWithEmailAndPassword("a@b.c", "secret");
    await expect(client.MacroExecutionService.StopDevice(7)).rejects.toThrow("device 7 not found");
    expect(calls).toEqual([
      ["App.GetCurrentVersion", []],
      ["AuthService.LoginWithEmailAndPassword", ["a@b.c", "secret"]],
      ["MacroExecutionService.StopDevice", [7]],
    ]);
  });

  it("declares typed parameters and results", () => {
    const code = generateClient(fixture);
    expect(code).toContain("LoginWithEmailAndPassword(email: string, password: string): Promise<void> {");
    expect(code).toContain("GetCurrentGroupStatus(groupId: number): Promise<Record<string, Record<string, any>>> {");
    expect(code).toContain('return bridgeCall<boolean>("UpdaterService.IsUpdating", []);');
  });

  it("calls by number for a program that numbers its operations", () => {
    const code = generateClient([op({ number: 3 })], { callBy: "number" });
    expect(code).toContain("return bridgeCall<string>(3, []);");
  });

  it("keeps operations of an object together, in bind order, even when the list interleaves them", () => {
    const code = generateClient([
      op({ object: "A", name: "Z", number: 0 }),
      op({ object: "B", name: "Y", number: 1 }),
      op({ object: "A", name: "X", number: 2 }),
    ]);
    expect(code.indexOf("export const A")).toBeLessThan(code.indexOf("export const B"));
    expect(code.indexOf("  Z(")).toBeLessThan(code.indexOf("  X("));
    expect(code.indexOf("  X(")).toBeLessThan(code.indexOf("export const B"));
  });

  it("renames parameters that cannot be local names; arguments still go by position", () => {
    const code = generateClient([
      op({
        params: [
          { name: "default", type: "string" },
          { name: "default_", type: "number" },
          { name: "bridgeCall", type: "boolean" },
        ],
      }),
    ]);
    expect(code).toContain("GetCurrentVersion(default__: string, default_: number, bridgeCall_: boolean)");
    expect(code).toContain("[default__, default_, bridgeCall_]");
  });

  it("imports record types from the models module when one is given", () => {
    const code = generateClient([op({ params: [{ name: "dto", type: "SignupDto" }], result: "UserDto[] | null" })], {
      models: "@/bridge/models",
    });
    expect(code).toContain('import type { SignupDto, UserDto } from "@/bridge/models";');
    expect(code).toContain("GetCurrentVersion(dto: SignupDto): Promise<UserDto[] | null>");
  });
});

describe("type grammar", () => {
  it.each([
    ["string", "string"],
    ["Record<string,any>", "Record<string, any>"],
    ["  Array< number >  ", "Array<number>"],
    ["number[][]", "number[][]"],
    ['"info" | "error"', '"info" | "error"'],
    ["(string | null)[]", "(string | null)[]"],
    ["Record<string, Record<string, boolean>>", "Record<string, Record<string, boolean>>"],
    ['{ Filename: string; "Base64Image"?: string, n: number | null }', '{ Filename: string; "Base64Image"?: string; n: number | null }'],
    ["{}", "{}"],
    ["Array<{ a: string[] }>", "Array<{ a: string[] }>"],
  ])("writes %j back as %j", (input, output) => {
    expect(parseType(input, "t")).toBe(output);
  });

  it.each([
    ["", "missing type"],
    ["string; alert(1)", 'unexpected ";"'],
    ["`x`", 'unexpected "`"'],
    ["string /* */", 'unexpected "/"'],
    ["Record<string>", '"Record" takes 2 type argument(s), not 1'],
    ["string<number>", '"string" takes 0 type argument(s), not 1'],
    ["Array<string", 'expected ">"'],
    ["string[", 'expected "]"'],
    ["string |", "unexpected end"],
    ["string number", 'unexpected "number"'],
    ["SignupDto", 'unknown type name "SignupDto"'],
    ['"a\\"b"', 'unexpected """'],
    ["{ a string }", 'expected ":"'],
    ["{ a: string b: number }", 'expected ";" or "}"'],
    ["{ 1: string }", "expected a member name"],
    ["{ a: string", 'expected ";" or "}"'],
    ["{ a: string;", "expected a member name"],
    ["{ [k: string]: any }", "expected a member name"],
  ])("refuses %j: %s", (input, message) => {
    expect(() => parseType(input, "App.X parameter \"p\"")).toThrow(DescribeError);
    expect(() => parseType(input, "App.X parameter \"p\"")).toThrow(message);
  });
});

describe("bad lists get a clear error", () => {
  it.each([
    ["not an array", { App: [] }, "not a JSON array"],
    ["an entry that is not an object", [1], "operation 0: not an object"],
    ["an object name that is no identifier", [op({ object: "App;" })], 'object name "App;" is not an identifier'],
    ["a reserved object name", [op({ object: "delete" })], 'object name "delete" cannot be used'],
    ["an operation name that is no identifier", [op({ name: "a-b" })], 'operation name "a-b" of App is not an identifier'],
    ["a missing number", [op({ number: undefined })], "App.GetCurrentVersion: number undefined is not a whole number"],
    ["a fractional number", [op({ number: 1.5 })], "number 1.5 is not a whole number"],
    ["a number given twice", [op({}), op({ name: "Other" })], "App.Other: number 0 is given twice"],
    ["an operation bound twice", [op({}), op({ number: 1 })], "App.GetCurrentVersion: bound twice"],
    ["params that are not a list", [op({ params: {} })], "params is not an array"],
    ["a parameter without a name", [op({ params: [{ type: "string" }] })], "parameter 0 name undefined is not an identifier"],
    [
      "a parameter given twice",
      [op({ params: [{ name: "id", type: "number" }, { name: "id", type: "number" }] })],
      'parameter "id" is given twice',
    ],
    ["a void parameter", [op({ params: [{ name: "p", type: "void" }] })], "void is not a parameter type"],
    ["a bad result type", [op({ result: "string)" })], 'App.GetCurrentVersion result: unexpected ")"'],
  ])("%s", (_, list, message) => {
    expect(() => generateClient(list)).toThrow(DescribeError);
    expect(() => generateClient(list)).toThrow(message);
  });

  it("a missing result means no result", () => {
    expect(generateClient([op({ result: undefined })])).toContain("GetCurrentVersion(): Promise<void>");
  });
});

describe("gen-bridge.mjs", () => {
  const script = join(here, "gen-bridge.mjs");

  it("reads the describe program's output and rewrites the client only when it changes", () => {
    const program = join(scratch, "describe.sh");
    const json = join(scratch, "list.json");
    writeFileSync(json, JSON.stringify(fixture));
    writeFileSync(program, `#!/bin/sh\necho noise >&2\ncat '${json}'\n`);
    chmodSync(program, 0o755);
    const out = join(scratch, "out");
    execFileSync(process.execPath, [script, "--describe-program", program, "--out", out], { stdio: "pipe" });
    const target = join(out, "bridge.ts");
    expect(readFileSync(target, "utf8")).toBe(generateClient(fixture));
    const before = statSync(target).mtimeMs;
    execFileSync(process.execPath, [script, "--describe", json, "--out", out], { stdio: "pipe" });
    expect(statSync(target).mtimeMs).toBe(before);
  });

  it.each([
    ["no input", [], "usage: gen-bridge.mjs"],
    ["text that is not JSON", ["--describe", "NOT_JSON"], "not JSON"],
    ["a bad list", ["--describe", "BAD_LIST"], "operation 0: not an object"],
  ])("fails with exit code 1 and the reason on %s", (_, args, message) => {
    const notJson = join(scratch, "not.json");
    const badList = join(scratch, "bad.json");
    writeFileSync(notJson, "[{");
    writeFileSync(badList, "[1]");
    const argv = args.map((a) => (a === "NOT_JSON" ? notJson : a === "BAD_LIST" ? badList : a));
    const run = spawnSync(process.execPath, [script, ...argv, "--out", join(scratch, "never")], { encoding: "utf8" });
    expect(run.status).toBe(1);
    expect(run.stderr).toContain(`gen-bridge: `);
    expect(run.stderr).toContain(message);
  });
});
