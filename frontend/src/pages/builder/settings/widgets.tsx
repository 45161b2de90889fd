// The shared pieces of the settings forms: captions with an info tooltip,
// number fields, the source toggles, the block and output pickers and the
// lists the forms choose from.
import { DropdownMenu, Popover, Select as S, Switch as Sw, ToggleGroup } from "radix-ui";
import { getNonce } from "get-nonce";
import { useEffect, useId, useMemo, useState, type ClipboardEvent, type ReactNode } from "react";
import type { FlowGraph, FlowNode } from "@/api/flow";
import { Select, Tip } from "@/ui/primitives";
import { keyGroups } from "./keys";
import {
  chooseOutput,
  messagesAt,
  offeredBlocks,
  outputsOf,
  parseNumberText,
  switchSource,
  type NumberKind,
  type SourceOption,
  type ValueSelection,
} from "./logic";

export function InfoIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true" className="icon">
      <circle cx="12" cy="12" r="10" fill="none" stroke="currentColor" strokeWidth="2" />
      <path d="M12 11v6M12 7h.01" stroke="currentColor" strokeWidth="2.5" strokeLinecap="round" />
    </svg>
  );
}

// A caption followed by an info icon whose tooltip explains the field.
export function InfoLabel(props: { htmlFor?: string; text: string; tip?: string }) {
  return (
    <span className="settings-label">
      <label htmlFor={props.htmlFor}>{props.text}</label>
      {props.tip ? (
        <Tip text={props.tip}>
          <button type="button" className="settings-info" aria-label="More information">
            <InfoIcon />
          </button>
        </Tip>
      ) : null}
    </span>
  );
}

export function Messages(props: { list: string[] }) {
  return (
    <>
      {props.list.map((m) => (
        <p key={m} className="field-error" role="alert">
          {m}
        </p>
      ))}
    </>
  );
}

export function SettingsField(props: { id?: string; label: string; tip?: string; messages?: string[]; children: ReactNode }) {
  return (
    <div className="field settings-field">
      <InfoLabel htmlFor={props.id} text={props.label} tip={props.tip} />
      {props.children}
      <Messages list={props.messages ?? []} />
    </div>
  );
}

export function TextInput(props: {
  id: string;
  value: string;
  onChange: (v: string) => void;
  placeholder?: string;
  readOnly?: boolean;
  label?: string;
}) {
  return (
    <input
      id={props.id}
      className="input"
      value={props.value}
      placeholder={props.placeholder}
      readOnly={props.readOnly}
      aria-label={props.label}
      onChange={(e) => props.onChange(e.target.value)}
    />
  );
}

// What an emptied number field does: leave the setting absent, make it null,
// or keep the value it had.
export type EmptyAs = "absent" | "null" | "keep";

const PARTIAL: Record<NumberKind, RegExp> = {
  int: /^[-+]?\d*$/,
  dec: /^[-+]?\d*\.?\d*([eE][-+]?\d*)?$/,
};

// A numeric text box. Text that is not (the start of) a number is refused
// and the field keeps its value; `nonNumberAsNull` makes such text, and an
// emptied field, a null value instead.
export function NumberInput(props: {
  id: string;
  value: number | null | undefined;
  onChange: (v: number | null | undefined) => void;
  kind: NumberKind;
  emptyAs?: EmptyAs;
  step?: number;
  placeholder?: string;
  label?: string;
  nonNumberAsNull?: boolean;
  onPaste?: (text: string) => boolean;
}) {
  const shown = (v: number | null | undefined) => (typeof v === "number" && Number.isFinite(v) ? String(v) : "");
  const [text, setText] = useState(shown(props.value));
  // Follow values set from outside (a paste, a toggle), not our own echo.
  useEffect(() => {
    const mine = parseNumberText(text, props.kind);
    const same = (mine === undefined && (props.value === null || props.value === undefined)) || mine === props.value;
    if (!same && !(props.nonNumberAsNull && props.value === null)) setText(shown(props.value));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.value]);

  const change = (t: string) => {
    const parsed = parseNumberText(t, props.kind);
    if (parsed === undefined) {
      setText(t);
      const emptyAs = props.nonNumberAsNull ? "null" : (props.emptyAs ?? "absent");
      if (emptyAs === "absent") props.onChange(undefined);
      else if (emptyAs === "null") props.onChange(null);
      return;
    }
    if (Number.isNaN(parsed)) {
      if (props.nonNumberAsNull) {
        setText(t);
        props.onChange(null);
      } else if (PARTIAL[props.kind].test(t.trim())) {
        setText(t);
      }
      return;
    }
    setText(t);
    props.onChange(parsed);
  };

  const stepBy = (dir: 1 | -1) => {
    const step = props.step ?? 1;
    const base = typeof props.value === "number" ? props.value : 0;
    const next = Number((base + dir * step).toFixed(10));
    setText(String(next));
    props.onChange(next);
  };

  return (
    <input
      id={props.id}
      className="input"
      type="text"
      inputMode={props.kind === "int" ? "numeric" : "decimal"}
      value={text}
      placeholder={props.placeholder}
      aria-label={props.label}
      onChange={(e) => change(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "ArrowUp" || e.key === "ArrowDown") {
          e.preventDefault();
          stepBy(e.key === "ArrowUp" ? 1 : -1);
        }
      }}
      onPaste={
        props.onPaste
          ? (e: ClipboardEvent<HTMLInputElement>) => {
              if (props.onPaste?.(e.clipboardData.getData("text"))) e.preventDefault();
            }
          : undefined
      }
    />
  );
}

// Two large toggle buttons.
export function Toggle2<T extends string>(props: {
  label: string;
  value: T;
  options: { value: T; label: string; tip?: string }[];
  onChange: (v: T) => void;
}) {
  return (
    <ToggleGroup.Root
      type="single"
      className="settings-toggle"
      aria-label={props.label}
      value={props.value}
      onValueChange={(v) => v && props.onChange(v as T)}
    >
      {props.options.map((o) => {
        const item = (
          <ToggleGroup.Item key={o.value} value={o.value} className="settings-toggle-item">
            {o.label}
          </ToggleGroup.Item>
        );
        return o.tip ? (
          <Tip key={o.value} text={o.tip}>
            {item}
          </Tip>
        ) : (
          item
        );
      })}
    </ToggleGroup.Root>
  );
}

export interface PickerScope {
  graph: FlowGraph;
  current: FlowNode;
}

// A searchable list of the earlier blocks a setting may refer to.
export function BlockPicker(props: {
  id?: string;
  label: string;
  scope: PickerScope;
  types: readonly string[];
  includeInputs?: boolean;
  value: string | null | undefined;
  onChange: (id: string | null) => void;
  clearable?: boolean;
}) {
  const offered = useMemo(
    () => offeredBlocks(props.scope.graph, props.scope.current, { types: props.types, includeInputs: props.includeInputs ?? true }),
    [props.scope.graph, props.scope.current, props.types, props.includeInputs],
  );
  const chosen = props.scope.graph.nodes.find((n) => n.id === props.value);
  return (
    <SearchList
      id={props.id}
      label={props.label}
      placeholder="Select a block"
      empty="No previous blocks found"
      shown={chosen ? (chosen.data.label ?? chosen.id) : undefined}
      options={offered.map((n) => ({ value: n.id, label: n.data.label || n.id }))}
      value={props.value ?? undefined}
      onChange={props.onChange}
      clearable={props.clearable && Boolean(props.value)}
    />
  );
}

// A searchable list in a popover.
export function SearchList(props: {
  id?: string;
  label: string;
  placeholder: string;
  empty: string;
  shown?: string;
  options: { value: string; label: string }[];
  value?: string;
  onChange: (v: string | null) => void;
  clearable?: boolean;
}) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const listId = useId();
  const q = search.trim().toLowerCase();
  const visible = props.options.filter((o) => o.label.toLowerCase().includes(q));
  return (
    <div className="settings-picker">
      <Popover.Root
        open={open}
        onOpenChange={(o) => {
          setOpen(o);
          if (!o) setSearch("");
        }}
      >
        <Popover.Trigger asChild>
          <button type="button" id={props.id} className="select-trigger" role="combobox" aria-expanded={open} aria-controls={listId} aria-label={props.label}>
            <span className={props.shown ? "" : "muted"}>{props.shown ?? props.placeholder}</span>
            <span className="select-icon">▾</span>
          </button>
        </Popover.Trigger>
        <Popover.Portal>
          <Popover.Content className="select-content settings-popover" sideOffset={4} align="start">
            <input
              className="input"
              placeholder="Search..."
              aria-label="Search..."
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
            <div role="listbox" id={listId} aria-label={props.label} className="settings-options">
              {visible.length === 0 ? <p className="muted small">{props.empty}</p> : null}
              {visible.map((o) => (
                <div
                  key={o.value}
                  role="option"
                  tabIndex={0}
                  aria-selected={o.value === props.value}
                  className="select-item"
                  onClick={() => {
                    props.onChange(o.value);
                    setOpen(false);
                    setSearch("");
                  }}
                  onKeyDown={(e) => {
                    if (e.key === "Enter" || e.key === " ") {
                      e.preventDefault();
                      props.onChange(o.value);
                      setOpen(false);
                    }
                  }}
                >
                  {o.label}
                </div>
              ))}
            </div>
          </Popover.Content>
        </Popover.Portal>
      </Popover.Root>
      {props.clearable ? (
        <button type="button" className="button secondary small" onClick={() => props.onChange(null)}>
          Clear selection
        </button>
      ) : null}
    </div>
  );
}

// The outputs of the chosen block; chooses by itself when it can.
export function OutputPicker(props: {
  id?: string;
  label: string;
  block: FlowNode | undefined;
  value: string | null | undefined;
  onChange: (path: string) => void;
}) {
  const outputs = outputsOf(props.block);
  const chosen = chooseOutput(outputs, props.value);
  const { onChange } = props;
  useEffect(() => {
    if (chosen !== undefined && chosen !== props.value) onChange(chosen);
  }, [chosen, props.value, onChange]);
  const current = outputs.find((o) => o.value === (chosen ?? props.value));
  return (
    <div className="settings-output">
      <SearchList
        id={props.id}
        label={props.label}
        placeholder="Select block output"
        empty="No outputs"
        shown={current?.label}
        options={outputs.map((o) => ({ value: o.value, label: o.label }))}
        value={current?.value}
        onChange={(v) => v && onChange(v)}
      />
      {current?.description ? <p className="field-hint">{current.description}</p> : null}
    </div>
  );
}

// A number given directly or taken from an earlier block, with the messages
// of each part under that part.
export function SelectionField(props: {
  id: string;
  label: string;
  tip?: string;
  sel: ValueSelection;
  onChange: (s: ValueSelection) => void;
  scope: PickerScope;
  types: readonly string[];
  includeInputs?: boolean;
  // Switching the source empties the other side.
  clearOther?: boolean;
  kind?: NumberKind;
  placeholder?: string;
  messages: Record<string, string>;
  path: string;
  nonNumberAsNull?: boolean;
  onPaste?: (text: string) => boolean;
  // Only "Other Block" (the condition's left operand, a variable).
  referenceOnly?: boolean;
  clearable?: boolean;
}) {
  const option: SourceOption = props.referenceOnly
    ? "reference"
    : props.sel.blockConfigSourceOption === "reference"
      ? "reference"
      : "static";
  const at = (sub: string) => messagesAt(props.messages, `${props.path}.${sub}`);
  const block = props.scope.graph.nodes.find((n) => n.id === props.sel.referenceBlockId);
  const { onChange, sel } = props;
  const setPath = useMemo(() => (p: string) => onChange({ ...sel, propertyPath: p }), [onChange, sel]);
  const own = messagesAt(props.messages, props.path).filter(
    (m) => !["value", "referenceBlockId", "propertyPath", "blockConfigSourceOption"].some((s) => at(s).includes(m)),
  );
  return (
    <div className="field settings-field" data-field={props.path}>
      <InfoLabel htmlFor={props.id} text={props.label} tip={props.tip} />
      {props.referenceOnly ? null : (
        <Toggle2
          label={`${props.label} source`}
          value={option}
          options={[
            { value: "static", label: "Static" },
            { value: "reference", label: "Other Block" },
          ]}
          onChange={(v) => props.onChange(switchSource(props.sel, v, props.clearOther ?? false))}
        />
      )}
      <Messages list={at("blockConfigSourceOption")} />
      {option === "static" ? (
        <>
          <NumberInput
            id={props.id}
            label={props.label}
            kind={props.kind ?? "dec"}
            value={props.sel.value}
            placeholder={props.placeholder}
            emptyAs="null"
            nonNumberAsNull={props.nonNumberAsNull}
            onChange={(v) => props.onChange({ ...props.sel, value: v ?? null })}
            onPaste={props.onPaste}
          />
          <Messages list={at("value")} />
        </>
      ) : (
        <>
          <BlockPicker
            id={props.id}
            label={props.label}
            scope={props.scope}
            types={props.types}
            includeInputs={props.includeInputs}
            value={props.sel.referenceBlockId}
            clearable={props.clearable}
            onChange={(id) => props.onChange({ ...props.sel, blockConfigSourceOption: "reference", referenceBlockId: id, propertyPath: id ? props.sel.propertyPath : null })}
          />
          <Messages list={at("referenceBlockId")} />
          {block ? <OutputPicker label={`${props.label} output`} block={block} value={props.sel.propertyPath} onChange={setPath} /> : null}
          <Messages list={at("propertyPath")} />
        </>
      )}
      <Messages list={own} />
    </div>
  );
}

export interface ScreenshotValue {
  source?: string;
  referenceBlockId?: string | null;
}

export function ScreenshotField(props: {
  tip: string;
  value: ScreenshotValue;
  onChange: (v: ScreenshotValue) => void;
  scope: PickerScope;
  messages: Record<string, string>;
}) {
  const other = props.value.source === "previous-block";
  return (
    <div className="field settings-field" data-field="screenshot">
      <InfoLabel text="Screenshot Source" tip={props.tip} />
      <Toggle2
        label="Screenshot Source"
        value={other ? "previous-block" : "self-capture"}
        options={[
          { value: "self-capture", label: "Self Capture", tip: "The current block will capture the screenshot" },
          { value: "previous-block", label: "Other Block", tip: "The screenshot will be captured from the other block" },
        ]}
        onChange={(v) => props.onChange({ ...props.value, source: v, referenceBlockId: v === "self-capture" ? null : props.value.referenceBlockId })}
      />
      {other ? (
        <BlockPicker
          label="Screenshot block"
          scope={props.scope}
          types={["capture_screenshot"]}
          includeInputs={false}
          value={props.value.referenceBlockId}
          onChange={(id) => props.onChange({ ...props.value, referenceBlockId: id })}
        />
      ) : null}
      <Messages list={messagesAt(props.messages, "screenshot")} />
    </div>
  );
}

// A single choice from a short list.
export function ChoiceField(props: {
  id: string;
  label: string;
  tip?: string;
  value: string | undefined;
  options: { value: string; label: string }[];
  onChange: (v: string) => void;
  placeholder?: string;
  messages?: string[];
}) {
  return (
    <SettingsField id={props.id} label={props.label} tip={props.tip} messages={props.messages}>
      <Select
        id={props.id}
        label={props.label}
        value={props.value ?? ""}
        onValueChange={props.onChange}
        options={props.options}
        placeholder={props.placeholder}
      />
    </SettingsField>
  );
}

// The key list, grouped.
export function KeyField(props: { value: string | undefined; onChange: (v: string) => void; messages: string[] }) {
  const groups = useMemo(keyGroups, []);
  return (
    <SettingsField id="settings-key" label="Key" tip="Select an Android key to press" messages={props.messages}>
      <S.Root value={props.value ?? ""} onValueChange={props.onChange}>
        <S.Trigger className="select-trigger" aria-label="Key" id="settings-key">
          <S.Value placeholder="Select a key..." />
          <S.Icon className="select-icon">▾</S.Icon>
        </S.Trigger>
        <S.Portal>
          <S.Content className="select-content settings-keys" position="popper" sideOffset={4}>
            <S.Viewport className="select-viewport" nonce={getNonce()}>
              {groups.map((g) => (
                <S.Group key={g.name}>
                  <S.Label className="settings-group-label">{g.name}</S.Label>
                  {g.keys.map((k) => (
                    <S.Item key={k.value} value={k.value} className="select-item">
                      <S.ItemText>{k.label}</S.ItemText>
                    </S.Item>
                  ))}
                </S.Group>
              ))}
            </S.Viewport>
          </S.Content>
        </S.Portal>
      </S.Root>
    </SettingsField>
  );
}

export const MODIFIERS = [
  { value: "ctrl", label: "Ctrl" },
  { value: "shift", label: "Shift" },
  { value: "alt", label: "Alt" },
  { value: "meta", label: "Meta" },
];

// A multiple choice in a menu of check items.
export function MultiChoiceField(props: {
  label: string;
  tip: string;
  placeholder: string;
  options: { value: string; label: string }[];
  value: string[];
  onChange: (v: string[]) => void;
  messages: string[];
}) {
  const shown = props.options.filter((o) => props.value.includes(o.value)).map((o) => o.label);
  return (
    <SettingsField label={props.label} tip={props.tip} messages={props.messages}>
      <DropdownMenu.Root>
        <DropdownMenu.Trigger className="select-trigger" aria-label={props.label}>
          <span className={shown.length ? "" : "muted"}>{shown.length ? shown.join(", ") : props.placeholder}</span>
          <span className="select-icon">▾</span>
        </DropdownMenu.Trigger>
        <DropdownMenu.Portal>
          <DropdownMenu.Content className="menu" align="start" sideOffset={4}>
            {props.options.map((o) => (
              <DropdownMenu.CheckboxItem
                key={o.value}
                className="menu-item"
                checked={props.value.includes(o.value)}
                onSelect={(e) => e.preventDefault()}
                onCheckedChange={(on) =>
                  props.onChange(on ? [...props.value.filter((v) => v !== o.value), o.value] : props.value.filter((v) => v !== o.value))
                }
              >
                <DropdownMenu.ItemIndicator>✓ </DropdownMenu.ItemIndicator>
                {o.label}
              </DropdownMenu.CheckboxItem>
            ))}
          </DropdownMenu.Content>
        </DropdownMenu.Portal>
      </DropdownMenu.Root>
    </SettingsField>
  );
}

export function SwitchField(props: { id: string; label: string; tip?: string; checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <div className="field settings-field">
      <span className="switch-row">
        <SwitchControl id={props.id} checked={props.checked} onChange={props.onChange} label={props.label} />
        <InfoLabel htmlFor={props.id} text={props.label} tip={props.tip} />
      </span>
    </div>
  );
}

function SwitchControl(props: { id: string; checked: boolean; onChange: (v: boolean) => void; label: string }) {
  return (
    <Sw.Root className="switch" id={props.id} checked={props.checked} onCheckedChange={props.onChange} aria-label={props.label}>
      <Sw.Thumb className="switch-thumb" />
    </Sw.Root>
  );
}
