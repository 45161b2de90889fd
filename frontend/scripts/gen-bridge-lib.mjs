// Turns the program's list of bound operations (the JSON the describe tool
// prints: [{"object","name","number","params":[{"name","type"}],"result"}] in
// bind order) into the front end's typed bridge client: one object per bound
// object, one function per operation, calling the runtime adapter.
//
// Everything in the list ends up in a TypeScript source, so every name must be
// an identifier and every type is parsed against a small type grammar and
// written back from the parse: no text of the list is copied through as is.

const IDENTIFIER = /^[A-Za-z_$][A-Za-z0-9_$]*$/;
// The runtime adapter's call, as the generated source names it.
const CALL = "bridgeCall";

// Reserved words cannot name a parameter or a top-level constant.
const RESERVED = new Set(
  (
    "break case catch class const continue debugger default delete do else enum export extends false " +
    "finally for function if implements import in instanceof interface let new null package private " +
    "protected public return static super switch this throw true try typeof var void while with yield " +
    "await arguments eval undefined NaN Infinity"
  ).split(" "),
);

// Built-in type names and how many type arguments each takes.
const BUILTIN_TYPES = new Map([
  ["string", 0],
  ["number", 0],
  ["boolean", 0],
  ["bigint", 0],
  ["any", 0],
  ["unknown", 0],
  ["void", 0],
  ["null", 0],
  ["undefined", 0],
  ["never", 0],
  ["object", 0],
  ["true", 0],
  ["false", 0],
  ["Record", 2],
  ["Array", 1],
  ["ReadonlyArray", 1],
  ["Partial", 1],
]);

export class DescribeError extends Error {
  constructor(message) {
    super(message);
    this.name = "DescribeError";
  }
}

function tokenize(text, where) {
  const tokens = [];
  const pattern = /\s+|([A-Za-z_$][A-Za-z0-9_$]*)|("[^"\\\n]*")|(-?\d+(?:\.\d+)?)|([<>[\](),|{}:;?])/y;
  let at = 0;
  while (at < text.length) {
    pattern.lastIndex = at;
    const m = pattern.exec(text);
    if (!m) throw new DescribeError(`${where}: unexpected "${text[at]}" in type "${text}"`);
    at = pattern.lastIndex;
    if (m[1] !== undefined) tokens.push({ kind: "ident", text: m[1] });
    else if (m[2] !== undefined) tokens.push({ kind: "literal", text: m[2] });
    else if (m[3] !== undefined) tokens.push({ kind: "literal", text: m[3] });
    else if (m[4] !== undefined) tokens.push({ kind: "punct", text: m[4] });
  }
  return tokens;
}

// type := postfix ('|' postfix)* ; postfix := primary ('[' ']')* ;
// primary := IDENT ('<' type (',' type)* '>')? | LITERAL | '(' type ')'
//          | '{' (member ((';' | ',') member)* (';' | ',')?)? '}'
// member := (IDENT | "TEXT") '?'? ':' type
// Answers the type written back in one normal form; `models` collects the
// names that are not built in.
/**
 * @param {unknown} text
 * @param {string} where
 * @param {Set<string>} [models]
 * @returns {string}
 */
export function parseType(text, where, models) {
  if (typeof text !== "string" || text.trim() === "") throw new DescribeError(`${where}: missing type`);
  const tokens = tokenize(text, where);
  let pos = 0;
  const fail = (what) => {
    throw new DescribeError(`${where}: ${what} in type "${text}"`);
  };
  const peek = (t) => pos < tokens.length && tokens[pos].kind === "punct" && tokens[pos].text === t;
  const expect = (t) => {
    if (!peek(t)) fail(`expected "${t}"`);
    pos++;
  };

  function union() {
    const parts = [postfix()];
    while (peek("|")) {
      pos++;
      parts.push(postfix());
    }
    return parts.join(" | ");
  }
  function postfix() {
    let out = primary();
    while (peek("[")) {
      pos++;
      expect("]");
      out = `${out}[]`;
    }
    return out;
  }
  function primary() {
    const tok = tokens[pos];
    if (!tok) fail("unexpected end");
    if (tok.kind === "literal") {
      pos++;
      return tok.text;
    }
    if (tok.kind === "punct" && tok.text === "{") {
      pos++;
      const members = [];
      while (!peek("}")) {
        const key = tokens[pos];
        if (!key || key.kind === "punct" || /^-?\d/.test(key.text)) fail("expected a member name");
        pos++;
        let optional = "";
        if (peek("?")) {
          pos++;
          optional = "?";
        }
        expect(":");
        members.push(`${key.text}${optional}: ${union()}`);
        if (peek(";") || peek(",")) pos++;
        else if (!peek("}")) fail('expected ";" or "}"');
      }
      pos++;
      return members.length ? `{ ${members.join("; ")} }` : "{}";
    }
    if (tok.kind === "punct" && tok.text === "(") {
      pos++;
      const inner = union();
      expect(")");
      return `(${inner})`;
    }
    if (tok.kind !== "ident") fail(`unexpected "${tok.text}"`);
    pos++;
    const args = [];
    if (peek("<")) {
      pos++;
      args.push(union());
      while (peek(",")) {
        pos++;
        args.push(union());
      }
      expect(">");
    }
    const arity = BUILTIN_TYPES.get(tok.text);
    if (arity === undefined) {
      if (!models) fail(`unknown type name "${tok.text}"`);
      if (RESERVED.has(tok.text)) fail(`"${tok.text}" cannot name a type`);
      if (args.length > 0) fail(`record type "${tok.text}" takes no type arguments`);
      models.add(tok.text);
      return tok.text;
    }
    if (args.length !== arity) fail(`"${tok.text}" takes ${arity} type argument(s), not ${args.length}`);
    return args.length ? `${tok.text}<${args.join(", ")}>` : tok.text;
  }

  const out = union();
  if (pos !== tokens.length) fail(`unexpected "${tokens[pos].text}"`);
  return out;
}

function isObject(v) {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// Checks the list and groups it by object, keeping bind order.
/**
 * @param {unknown} list
 * @param {{ models?: Set<string> }} [options]
 */
export function readOperations(list, options = {}) {
  const { models } = options;
  if (!Array.isArray(list)) throw new DescribeError("the bound-operation list is not a JSON array");
  const objects = new Map();
  const numbers = new Set();
  list.forEach((op, index) => {
    const at = `operation ${index}`;
    if (!isObject(op)) throw new DescribeError(`${at}: not an object`);
    const { object, name, number, params, result } = op;
    if (typeof object !== "string" || !IDENTIFIER.test(object)) {
      throw new DescribeError(`${at}: object name ${JSON.stringify(object)} is not an identifier`);
    }
    if (RESERVED.has(object) || object === CALL) {
      throw new DescribeError(`${at}: object name "${object}" cannot be used`);
    }
    if (typeof name !== "string" || !IDENTIFIER.test(name)) {
      throw new DescribeError(`${at}: operation name ${JSON.stringify(name)} of ${object} is not an identifier`);
    }
    const where = `${object}.${name}`;
    if (!Number.isSafeInteger(number) || number < 0) {
      throw new DescribeError(`${where}: number ${JSON.stringify(number)} is not a whole number from 0`);
    }
    if (numbers.has(number)) throw new DescribeError(`${where}: number ${number} is given twice`);
    numbers.add(number);
    if (params !== undefined && !Array.isArray(params)) throw new DescribeError(`${where}: params is not an array`);

    const list_ = params ?? [];
    const rawNames = new Set();
    list_.forEach((param, i) => {
      if (!isObject(param)) throw new DescribeError(`${where}: parameter ${i} is not an object`);
      const raw = param.name;
      if (typeof raw !== "string" || !IDENTIFIER.test(raw)) {
        throw new DescribeError(`${where}: parameter ${i} name ${JSON.stringify(raw)} is not an identifier`);
      }
      if (rawNames.has(raw)) throw new DescribeError(`${where}: parameter "${raw}" is given twice`);
      rawNames.add(raw);
    });
    const localNames = new Set();
    const typedParams = list_.map((param) => {
      const raw = param.name;
      // Arguments travel by position, so a reserved word (or the runtime
      // call's own local name) only needs a different local name.
      let local = raw;
      if (RESERVED.has(raw) || raw === CALL) {
        do local = `${local}_`;
        while (rawNames.has(local) || localNames.has(local));
      }
      localNames.add(local);
      const type = parseType(param.type, `${where} parameter "${raw}"`, models);
      if (type === "void") throw new DescribeError(`${where} parameter "${raw}": void is not a parameter type`);
      return { name: local, type };
    });
    const resultType = result === undefined || result === null ? "void" : parseType(result, `${where} result`, models);

    let ops = objects.get(object);
    if (!ops) {
      ops = new Map();
      objects.set(object, ops);
    }
    if (ops.has(name)) throw new DescribeError(`${where}: bound twice`);
    ops.set(name, { name, number, params: typedParams, result: resultType });
  });
  return objects;
}

// options.callBy: "name" (qualified name, the workbench) or "number" (the
// inspector's numbering); options.models: the module record types are
// imported from, or none (then only built-in types are allowed).
/**
 * @param {unknown} list
 * @param {{ callBy?: string, runtime?: string, models?: string }} [options]
 * @returns {string}
 */
export function generateClient(list, options = {}) {
  const { callBy = "name", runtime = "@/bridge/runtime", models } = options;
  if (callBy !== "name" && callBy !== "number") throw new DescribeError(`unknown call form "${callBy}"`);
  const modelNames = models ? new Set() : undefined;
  const objects = readOperations(list, { models: modelNames });

  const lines = [
    "// Generated by scripts/gen-bridge.mjs from the program's list of bound",
    "// operations; do not edit.",
    `import { call as ${CALL} } from ${JSON.stringify(runtime)};`,
  ];
  if (modelNames && modelNames.size > 0) {
    lines.push(`import type { ${[...modelNames].sort().join(", ")} } from ${JSON.stringify(models)};`);
  }
  for (const [object, ops] of objects) {
    lines.push("", `export const ${object} = {`);
    for (const op of ops.values()) {
      const params = op.params.map((p) => `${p.name}: ${p.type}`).join(", ");
      const args = op.params.map((p) => p.name).join(", ");
      const target = callBy === "name" ? JSON.stringify(`${object}.${op.name}`) : String(op.number);
      lines.push(
        `  // operation ${op.number}`,
        `  ${op.name}(${params}): Promise<${op.result}> {`,
        `    return ${CALL}<${op.result}>(${target}, [${args}]);`,
        "  },",
      );
    }
    lines.push("} as const;");
  }
  lines.push("");
  return lines.join("\n");
}
