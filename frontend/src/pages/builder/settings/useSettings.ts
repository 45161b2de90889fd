// The state of one settings form: its values, the messages shown under its
// fields and the save through the program's settings check.
import { useCallback, useState } from "react";
import type { BlockSubmission, FlowGraph, FlowNode } from "@/api/flow";
import { SettingsService } from "@/api/settings";
import { flattenMessages, initialValues, withDefaults, type Values } from "./logic";

export interface FormContext {
  node: FlowNode;
  graph: FlowGraph;
  subroutineId: number | null;
  onSubmit: (submission: BlockSubmission) => Promise<void>;
}

export function useSettings(node: FlowNode, defaults: Values, selections: string[] = []) {
  const [values, setValues] = useState<Values>(() => withDefaults(initialValues(node), defaults, selections));
  const [messages, setMessages] = useState<Record<string, string>>({});
  const [busy, setBusy] = useState(false);
  const set = useCallback((key: string, value: unknown) => {
    setValues((v) => {
      const next = { ...v };
      if (value === undefined) delete next[key];
      else next[key] = value;
      return next;
    });
  }, []);
  return { values, setValues, set, messages, setMessages, busy, setBusy };
}

export type SettingsState = ReturnType<typeof useSettings>;

// Saving a form the program checks: the values go to the settings check;
// with messages the form stays open and shows them, else the values are
// handed over. A failed call shows nothing and leaves the form open.
export async function saveChecked(
  state: SettingsState,
  ctx: FormContext,
  prepare: (v: Values) => Values = (v) => v,
): Promise<void> {
  if (state.busy) return;
  state.setBusy(true);
  try {
    const viewConfig = JSON.parse(JSON.stringify(prepare(state.values))) as Values;
    const answer = await SettingsService.ValidateMacroBlock(ctx.node.type, viewConfig);
    if (answer?.hasError) {
      state.setMessages(flattenMessages(answer));
      return;
    }
    state.setMessages({});
    await ctx.onSubmit({ viewConfig, executionConfig: structuredClone(viewConfig) });
  } catch {
    // Nothing to show: the form stays open as it is.
  } finally {
    state.setBusy(false);
  }
}

// Saving a form the page checks itself.
export async function saveLocal(
  state: SettingsState,
  ctx: FormContext,
  messages: Record<string, string>,
  submission: () => BlockSubmission,
  after?: (s: BlockSubmission) => void,
): Promise<void> {
  state.setMessages(messages);
  if (Object.keys(messages).length > 0 || state.busy) return;
  state.setBusy(true);
  try {
    const s = submission();
    await ctx.onSubmit(s);
    after?.(s);
  } catch {
    // The form stays open.
  } finally {
    state.setBusy(false);
  }
}
