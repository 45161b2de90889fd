// The forms of the blocks whose settings the program checks.
import { useEffect, useMemo, type FormEvent, type ReactNode } from "react";
import { UserImageService, type UserImageDto } from "@/api/settings";
import { ImagePicker } from "./ImagePicker";
import { messagesAt, parsePaste, staticOf, staticZero, type ValueSelection, type Values } from "./logic";
import { saveChecked, useSettings, type FormContext, type SettingsState } from "./useSettings";
import {
  ChoiceField,
  KeyField,
  Messages,
  MODIFIERS,
  MultiChoiceField,
  NumberInput,
  ScreenshotField,
  SelectionField,
  SettingsField,
  SwitchField,
  TextInput,
  Toggle2,
  type PickerScope,
  type ScreenshotValue,
} from "./widgets";

const sel = (v: unknown): ValueSelection => (typeof v === "object" && v !== null ? (v as ValueSelection) : {});
const numOrNull = (v: unknown): number | null | undefined => (typeof v === "number" ? v : v === null ? null : undefined);
const text = (v: unknown): string => (typeof v === "string" ? v : "");

export function SettingsFormShell(props: {
  onSubmit: () => void;
  children: ReactNode;
  messages: Record<string, string>;
  saveDisabled?: boolean;
}) {
  const submit = (e: FormEvent) => {
    e.preventDefault();
    props.onSubmit();
  };
  return (
    <form className="settings-form" onSubmit={submit} noValidate>
      {props.children}
      <Messages list={messagesAt(props.messages, "error")} />
      <div className="settings-actions">
        <button type="submit" className="button" disabled={props.saveDisabled}>
          Save
        </button>
      </div>
    </form>
  );
}

// The fields below are each bound to one setting, `key`: they show its
// value, write it back and list its messages; the field's id is
// "settings-<key>" unless given.
function textField(state: SettingsState, key: string, props: { id?: string; label: string; tip?: string }) {
  const id = props.id ?? `settings-${key}`;
  return (
    <SettingsField id={id} label={props.label} tip={props.tip} messages={messagesAt(state.messages, key)}>
      <TextInput id={id} value={text(state.values[key])} onChange={(v) => state.set(key, v)} />
    </SettingsField>
  );
}

function choiceField(
  state: SettingsState,
  key: string,
  props: Omit<Parameters<typeof ChoiceField>[0], "id" | "value" | "onChange" | "messages"> & { id?: string },
) {
  return (
    <ChoiceField
      {...props}
      id={props.id ?? `settings-${key}`}
      value={text(state.values[key])}
      onChange={(v) => state.set(key, v)}
      messages={messagesAt(state.messages, key)}
    />
  );
}

type SelectionProps = Parameters<typeof SelectionField>[0];

function selectionField(
  state: SettingsState,
  scope: PickerScope,
  key: string,
  props: Omit<SelectionProps, "id" | "sel" | "onChange" | "scope" | "messages" | "path"> & Partial<SelectionProps>,
) {
  return (
    <SelectionField
      id={`settings-${key}`}
      sel={sel(state.values[key])}
      onChange={(s) => state.set(key, s)}
      scope={scope}
      messages={state.messages}
      path={key}
      {...props}
    />
  );
}

function screenshotField(state: SettingsState, scope: PickerScope, tip: string) {
  return (
    <ScreenshotField
      tip={tip}
      value={(state.values.screenshot ?? {}) as ScreenshotValue}
      onChange={(v) => state.set("screenshot", v)}
      scope={scope}
      messages={state.messages}
    />
  );
}

export function LabelField(props: { state: SettingsState; tip?: string }) {
  return textField(props.state, "label", { label: "Label", tip: props.tip });
}

function useScope(ctx: FormContext): PickerScope {
  return useMemo(() => ({ graph: ctx.graph, current: ctx.node }), [ctx.graph, ctx.node]);
}

// A coordinate field: a number, or what a found object gives.
function coord(state: SettingsState, scope: PickerScope, key: string, label: string, extra: Partial<SelectionProps> = {}) {
  return selectionField(state, scope, key, { label, types: ["find_object"], ...extra });
}

// Pasting the inspector's point into X fills X and Y; a number fills X.
function pastePoint(state: SettingsState, xKey: string, yKey: string) {
  return (t: string): boolean => {
    const r = parsePaste(t, "point");
    if (!r) return true;
    if (r.kind === "point") {
      state.set(xKey, staticOf(r.x));
      state.set(yKey, staticOf(r.y));
    } else if (r.kind === "number") {
      state.set(xKey, { ...sel(state.values[xKey]), blockConfigSourceOption: "static", value: r.value });
    }
    return true;
  };
}

// Pasting a rectangle fills its four corners; a number fills the first.
function pasteRect(state: SettingsState, keys: [string, string, string, string]) {
  return (t: string): boolean => {
    const r = parsePaste(t, "rect");
    if (!r) return true;
    if (r.kind === "rect") {
      state.set(keys[0], staticOf(r.x1));
      state.set(keys[1], staticOf(r.y1));
      state.set(keys[2], staticOf(r.x2));
      state.set(keys[3], staticOf(r.y2));
    } else if (r.kind === "number") {
      state.set(keys[0], { ...sel(state.values[keys[0]]), blockConfigSourceOption: "static", value: r.value });
    }
    return true;
  };
}

function numberField(
  state: SettingsState,
  key: string,
  label: string,
  opts: { tip?: string; kind?: "int" | "dec"; emptyAs?: "absent" | "null" | "keep"; placeholder?: string; step?: number } = {},
) {
  const id = `settings-${key}`;
  return (
    <SettingsField id={id} label={label} tip={opts.tip} messages={messagesAt(state.messages, key)}>
      <NumberInput
        id={id}
        kind={opts.kind ?? "dec"}
        value={numOrNull(state.values[key])}
        emptyAs={opts.emptyAs ?? "absent"}
        placeholder={opts.placeholder}
        step={opts.step}
        onChange={(v) => state.set(key, v)}
      />
    </SettingsField>
  );
}

export function ClickForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(ctx.node, { label: "", x: staticZero(), y: staticZero(), delay: 0 }, ["x", "y"]);
  const scope = useScope(ctx);
  return (
    <SettingsFormShell messages={state.messages} onSubmit={() => saveChecked(state, ctx)}>
      <LabelField state={state} />
      {coord(state, scope, "x", "X Position", { onPaste: pastePoint(state, "x", "y") })}
      {coord(state, scope, "y", "Y Position")}
      {numberField(state, "delay", "Delay (ms)", { placeholder: "delay in milliseconds" })}
    </SettingsFormShell>
  );
}

export function SwipeForm({ ctx }: { ctx: FormContext }) {
  const keys = ["startX", "startY", "endX", "endY"] as const;
  const state = useSettings(
    ctx.node,
    { label: "", startX: staticZero(), startY: staticZero(), endX: staticZero(), endY: staticZero() },
    [...keys],
  );
  const scope = useScope(ctx);
  return (
    <SettingsFormShell messages={state.messages} onSubmit={() => saveChecked(state, ctx)}>
      <LabelField state={state} />
      {coord(state, scope, "startX", "Start X Position", { onPaste: pasteRect(state, [...keys]) })}
      {coord(state, scope, "startY", "Start Y Position")}
      {coord(state, scope, "endX", "End X Position")}
      {coord(state, scope, "endY", "End Y Position")}
      {numberField(state, "duration", "Duration (ms)")}
    </SettingsFormShell>
  );
}

const staticEmpty = (): ValueSelection => ({ blockConfigSourceOption: "static", referenceBlockId: null, propertyPath: null, value: null });

export function InputTextForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(ctx.node, { label: "", text: "", delay: null, enablePosition: false });
  const scope = useScope(ctx);
  const on = state.values.enablePosition === true;
  const prepare = (v: Values): Values => {
    const out = { ...v };
    if (out.delay === null || out.delay === undefined) delete out.delay;
    if (!on) {
      out.x = null;
      out.y = null;
    }
    return out;
  };
  const position = (key: string, label: string, extra = {}) =>
    coord(state, scope, key, label, {
      sel: state.values[key] ? sel(state.values[key]) : staticEmpty(),
      clearOther: true,
      ...extra,
    });
  return (
    <SettingsFormShell messages={state.messages} onSubmit={() => saveChecked(state, ctx, prepare)}>
      <LabelField state={state} />
      {textField(state, "text", { label: "Text" })}
      {numberField(state, "delay", "Delay (ms)", { emptyAs: "null" })}
      <SwitchField
        id="settings-enable-position"
        label="Enable Position"
        checked={on}
        onChange={(v) => {
          state.set("enablePosition", v);
          if (v) {
            if (!state.values.x) state.set("x", staticEmpty());
            if (!state.values.y) state.set("y", staticEmpty());
          }
        }}
      />
      {on ? (
        <>
          {position("x", "X Position", { onPaste: pastePoint(state, "x", "y") })}
          {position("y", "Y Position")}
        </>
      ) : null}
    </SettingsFormShell>
  );
}

export function KeyPressForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(ctx.node, { label: "", modifiers: [] });
  const modifiers = Array.isArray(state.values.modifiers) ? (state.values.modifiers as string[]) : [];
  return (
    <SettingsFormShell messages={state.messages} onSubmit={() => saveChecked(state, ctx)}>
      <LabelField state={state} tip="The name of the block" />
      <KeyField value={text(state.values.key) || undefined} onChange={(v) => state.set("key", v)} messages={messagesAt(state.messages, "key")} />
      <MultiChoiceField
        label="Modifiers"
        tip="The modifiers to hold while pressing the key"
        placeholder="Select modifiers..."
        options={MODIFIERS}
        value={modifiers}
        onChange={(v) => state.set("modifiers", v)}
        messages={messagesAt(state.messages, "modifiers")}
      />
      {numberField(state, "duration", "Duration", { tip: "The duration to hold the key in milliseconds", emptyAs: "keep" })}
    </SettingsFormShell>
  );
}

interface TemplateImage {
  id: number;
  name?: string;
  url?: string;
}

export function FindObjectForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(ctx.node, {
    label: "",
    templateImage: { id: -1 },
    screenshot: { source: "self-capture", referenceBlockId: null },
    confidenceThreshold: 0.8,
    timeout: 10000,
    continuousMode: false,
    captureInterval: 1000,
    maxMatches: 1,
    autoClick: false,
    clickBehavior: "firstMatch",
    clickSettings: "center",
    clickDelay: 0,
    clickType: "single",
  });
  const scope = useScope(ctx);
  const image = (state.values.templateImage ?? { id: -1 }) as TemplateImage;
  const storedId = useMemo(() => {
    const t = (ctx.node.data.blockConfig?.templateImage ?? null) as TemplateImage | null;
    return t && typeof t.id === "number" ? t.id : -1;
  }, [ctx.node]);
  const { set } = state;

  // The stored image's name and picture come from the library.
  useEffect(() => {
    if (storedId <= 0) return;
    let live = true;
    UserImageService.GetUserImageById(storedId).then(
      (img) => live && set("templateImage", { id: img.id, name: img.name, url: img.url }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [storedId, set]);

  const choose = (img: UserImageDto | null) => set("templateImage", img ? { id: img.id, name: img.name, url: img.url } : { id: -1 });
  const prepare = (v: Values): Values => {
    const t = (v.templateImage ?? { id: -1 }) as TemplateImage;
    return { ...v, templateImage: { id: t.id, name: t.name ?? "", url: "" } };
  };
  const bool = (k: string) => state.values[k] === true;
  return (
    <SettingsFormShell messages={state.messages} saveDisabled={state.busy} onSubmit={() => saveChecked(state, ctx, prepare)}>
      <LabelField state={state} tip="Label for the block" />
      <SettingsField label="Template Image" tip="Template image to find" messages={messagesAt(state.messages, "templateImage")}>
        {image.id > 0 ? (
          <div className="chosen-image">
            {image.url ? <img src={image.url} alt="" /> : null}
            <span>{image.name ?? `#${image.id}`}</span>
            <button type="button" className="button secondary small" aria-label="Clear image" onClick={() => choose(null)}>
              ×
            </button>
          </div>
        ) : (
          <ImagePicker selectedId={image.id > 0 ? image.id : null} onSelect={choose} />
        )}
      </SettingsField>
      {screenshotField(state, scope, "Source of the screenshot to find the object in")}
      {numberField(state, "confidenceThreshold", "Match Confidence", { tip: "Minimum confidence level for matches", step: 0.1 })}
      {numberField(state, "timeout", "Timeout (ms)", { tip: "Maximum time to search in milliseconds" })}
      <SwitchField
        id="settings-continuous"
        label="Continuous Mode"
        tip="Keep searching in new screenshots until timeout or match found"
        checked={bool("continuousMode")}
        onChange={(v) => set("continuousMode", v)}
      />
      {numberField(state, "captureInterval", "Capture Interval (ms)", { tip: "Delay between screenshots in continuous mode" })}
      {numberField(state, "maxMatches", "Max Matches", { tip: "Maximum number of matches to find", step: 1 })}
      <SwitchField id="settings-autoclick" label="Auto Click" tip="Automatically click the found object" checked={bool("autoClick")} onChange={(v) => set("autoClick", v)} />
      {choiceField(state, "clickBehavior", {
        id: "settings-click-behavior",
        label: "Click Behavior",
        tip: "How to handle clicking when multiple matches are found",
        options: [
          { value: "allMatches", label: "All matches" },
          { value: "firstMatch", label: "First match" },
          { value: "randomMatch", label: "Random match" },
        ],
      })}
      {choiceField(state, "clickSettings", {
        id: "settings-click-settings",
        label: "Click Settings",
        tip: "Where to click within the matched region",
        options: [
          { value: "center", label: "Center" },
          { value: "topLeft", label: "Top Left" },
          { value: "topRight", label: "Top Right" },
          { value: "bottomLeft", label: "Bottom Left" },
          { value: "bottomRight", label: "Bottom Right" },
        ],
      })}
      {numberField(state, "clickDelay", "Click Delay (ms)", { tip: "Delay between clicks when clicking multiple matches" })}
      {choiceField(state, "clickType", {
        id: "settings-click-type",
        label: "Click Type",
        tip: "Type of click to perform on matches",
        options: [
          { value: "single", label: "Single" },
          { value: "double", label: "Double" },
          { value: "right", label: "Right" },
        ],
      })}
    </SettingsFormShell>
  );
}

interface TextFilterValue {
  filterType?: string;
  pattern?: string | null;
  minValue?: number | null;
  maxValue?: number | null;
}

export function ReadTextForm({ ctx }: { ctx: FormContext }) {
  const keys = ["topLeftX", "topLeftY", "bottomRightX", "bottomRightY"] as const;
  const state = useSettings(
    ctx.node,
    {
      label: "",
      screenshot: { source: "self-capture", referenceBlockId: null },
      topLeftX: staticZero(),
      topLeftY: staticZero(),
      bottomRightX: staticZero(),
      bottomRightY: staticZero(),
      textFilter: { filterType: "none", pattern: null, minValue: null, maxValue: null },
    },
    [...keys],
  );
  const scope = useScope(ctx);
  const filter = (state.values.textFilter ?? { filterType: "none" }) as TextFilterValue;
  const setFilter = (patch: Partial<TextFilterValue>) => state.set("textFilter", { ...filter, ...patch });
  const corner = (key: string, label: string, tip: string, extra = {}) =>
    coord(state, scope, key, label, { tip, types: ["find_object", "read_text"], clearOther: true, ...extra });
  const ranged = filter.filterType === "integerOnly" || filter.filterType === "floatOnly";
  return (
    <SettingsFormShell messages={state.messages} onSubmit={() => saveChecked(state, ctx)}>
      <LabelField state={state} tip="The name of the block" />
      {screenshotField(state, scope, "Source of the screenshot to read the text from")}
      {corner("topLeftX", "Top Left X", "Left X coordinate of scan area", { onPaste: pasteRect(state, [...keys]) })}
      {corner("topLeftY", "Top Left Y", "Top Y coordinate of scan area")}
      {corner("bottomRightX", "Bottom Right X", "Right X coordinate of scan area")}
      {corner("bottomRightY", "Bottom Right Y", "Bottom Y coordinate of scan area")}
      <ChoiceField
        id="settings-text-filter"
        label="Text Filter"
        tip="Type of filtering to apply to read text"
        value={filter.filterType}
        onChange={(v) => setFilter({ filterType: v })}
        messages={messagesAt(state.messages, "textFilter.filterType")}
        options={[
          { value: "none", label: "None" },
          { value: "integerOnly", label: "Integer Only" },
          { value: "floatOnly", label: "Float Only" },
          { value: "alphanumeric", label: "Alphanumeric" },
          { value: "pattern", label: "Pattern" },
        ]}
      />
      {filter.filterType === "pattern" ? (
        <SettingsField id="settings-pattern" label="Regex Pattern" tip="Regex pattern to filter the text" messages={messagesAt(state.messages, "textFilter.pattern")}>
          <TextInput id="settings-pattern" value={text(filter.pattern)} onChange={(v) => setFilter({ pattern: v })} />
        </SettingsField>
      ) : null}
      {ranged ? (
        <>
          <SettingsField id="settings-min" label="Min Value" tip="Minimum value to filter the text" messages={messagesAt(state.messages, "textFilter.minValue")}>
            <NumberInput id="settings-min" kind="dec" emptyAs="null" value={filter.minValue} onChange={(v) => setFilter({ minValue: v ?? null })} />
          </SettingsField>
          <SettingsField id="settings-max" label="Max Value" tip="Maximum value to filter the text" messages={messagesAt(state.messages, "textFilter.maxValue")}>
            <NumberInput id="settings-max" kind="dec" emptyAs="null" value={filter.maxValue} onChange={(v) => setFilter({ maxValue: v ?? null })} />
          </SettingsField>
        </>
      ) : null}
    </SettingsFormShell>
  );
}

export function CreateVariableForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(ctx.node, { label: "", value: staticZero() }, ["value"]);
  const scope = useScope(ctx);
  return (
    <SettingsFormShell messages={state.messages} onSubmit={() => saveChecked(state, ctx)}>
      <LabelField state={state} tip="The label for the block to make it easier to identify" />
      {selectionField(state, scope, "value", {
        label: "Value",
        tip: "The initial value for the variable",
        types: ["read_text"],
        clearOther: true,
        nonNumberAsNull: true,
      })}
    </SettingsFormShell>
  );
}

export function VariableOperationForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(
    ctx.node,
    { label: "", value: staticZero(), operation: "add", variable: { blockConfigSourceOption: "reference" } },
    ["value", "variable"],
  );
  const scope = useScope(ctx);
  return (
    <SettingsFormShell messages={state.messages} onSubmit={() => saveChecked(state, ctx)}>
      <LabelField state={state} />
      {selectionField(state, scope, "variable", {
        label: "Variable",
        tip: "The variable to be updated",
        types: ["create_variable"],
        includeInputs: false,
        referenceOnly: true,
      })}
      {choiceField(state, "operation", {
        label: "Operation",
        tip: "The operation to apply on the variable (the variable will be updated)",
        options: [
          { value: "add", label: "Add" },
          { value: "subtract", label: "Subtract" },
          { value: "multiply", label: "Multiply" },
          { value: "divide", label: "Divide" },
          { value: "set", label: "Set" },
        ],
      })}
      {selectionField(state, scope, "value", {
        label: "Operation Value",
        tip: "The value to perform the operation with on the variable",
        types: ["read_text"],
        includeInputs: false,
        clearOther: true,
      })}
    </SettingsFormShell>
  );
}

export function OpenAppForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(ctx.node, { label: "", appName: "", timeout: 1000 });
  return (
    <SettingsFormShell messages={state.messages} onSubmit={() => saveChecked(state, ctx)}>
      <LabelField state={state} />
      {textField(state, "appName", { id: "settings-app-name", label: "App Name", tip: "The name of the app to open" })}
      {numberField(state, "timeout", "Timeout", { tip: "The maximum time to wait for the app to open", kind: "int" })}
    </SettingsFormShell>
  );
}

export function WaitForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(ctx.node, { label: "", duration: 1000 });
  return (
    <SettingsFormShell messages={state.messages} onSubmit={() => saveChecked(state, ctx)}>
      <LabelField state={state} />
      {numberField(state, "duration", "Duration (ms)", { tip: "The duration of the wait block in milliseconds", kind: "int" })}
    </SettingsFormShell>
  );
}

export function LogForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(ctx.node, { label: "", message: "" });
  const scope = useScope(ctx);
  const variable = state.values.variable ? sel(state.values.variable) : { blockConfigSourceOption: "reference" };
  return (
    <SettingsFormShell messages={state.messages} onSubmit={() => saveChecked(state, ctx)}>
      <LabelField state={state} />
      {textField(state, "message", { label: "Message", tip: "The message to log" })}
      {selectionField(state, scope, "variable", {
        label: "Variable",
        tip: "The variable to log",
        sel: variable,
        onChange: (s) => state.set("variable", s.referenceBlockId ? s : null),
        types: ["create_variable"],
        referenceOnly: true,
        clearable: true,
      })}
    </SettingsFormShell>
  );
}

export function LoopForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(ctx.node, { label: "", iterationType: "infinite", counter: null });
  const { set } = state;
  const initialLabel = state.values.label;
  useEffect(() => {
    if (!initialLabel) set("label", "Loop");
    // Only the label the form opened with.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const counter = state.values.iterationType === "counter";
  return (
    <SettingsFormShell messages={state.messages} onSubmit={() => saveChecked(state, ctx)}>
      <LabelField state={state} tip="The name of the block" />
      <SettingsField label="Loop Type" tip="The loop type, infinite vs counter" messages={messagesAt(state.messages, "iterationType")}>
        <Toggle2
          label="Loop Type"
          value={counter ? "counter" : "infinite"}
          options={[
            { value: "infinite", label: "Infinite", tip: "Run forever, or until an explicit loop exit is met" },
            { value: "counter", label: "Counter", tip: "Loop a certain number of times" },
          ]}
          onChange={(v) => {
            set("iterationType", v);
            if (v === "infinite") set("counter", null);
          }}
        />
      </SettingsField>
      {counter ? numberField(state, "counter", "Loop Counter", { tip: "How many times to run the loop block", kind: "int", emptyAs: "null" }) : null}
    </SettingsFormShell>
  );
}

export function ConditionForm({ ctx }: { ctx: FormContext }) {
  const state = useSettings(
    ctx.node,
    { label: "", leftOperand: { blockConfigSourceOption: "reference" }, rightOperand: staticZero(), operator: "==" },
    ["leftOperand", "rightOperand"],
  );
  const scope = useScope(ctx);
  return (
    <SettingsFormShell messages={state.messages} onSubmit={() => saveChecked(state, ctx)}>
      <LabelField state={state} />
      {selectionField(state, scope, "leftOperand", {
        id: "settings-left",
        label: "Left Operand",
        tip: "The value to compare against the right operand",
        sel: { ...sel(state.values.leftOperand), blockConfigSourceOption: "reference" },
        types: ["find_object", "read_text", "create_variable"],
        referenceOnly: true,
      })}
      {choiceField(state, "operator", {
        label: "Operator",
        tip: "The operator to use for the condition",
        placeholder: "- -",
        options: ["==", "!=", ">", "<", ">=", "<="].map((o) => ({ value: o, label: o })),
      })}
      {selectionField(state, scope, "rightOperand", {
        id: "settings-right",
        label: "Right Operand",
        tip: "The value to compare against the left operand",
        types: ["find_object", "create_variable"],
        placeholder: "Enter value",
      })}
    </SettingsFormShell>
  );
}
