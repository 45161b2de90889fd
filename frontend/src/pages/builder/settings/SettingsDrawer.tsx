// The settings drawer: the form of the selected block's type.
import type { ComponentType } from "react";
import { TipProvider } from "@/ui/primitives";
import { TYPES_WITHOUT_FORM, type SettingsDrawerProps } from "./contract";
import {
  ClickForm,
  ConditionForm,
  CreateVariableForm,
  FindObjectForm,
  InputTextForm,
  KeyPressForm,
  LogForm,
  LoopForm,
  OpenAppForm,
  ReadTextForm,
  SwipeForm,
  VariableOperationForm,
  WaitForm,
} from "./forms";
import { ConditionalForm, InputForm, LabelOnlyForm, SubroutineForm } from "./localForms";
import type { FormContext } from "./useSettings";
import "./settings.css";

const FORMS: Record<string, ComponentType<{ ctx: FormContext }>> = {
  click: ClickForm,
  swipe: SwipeForm,
  input_text: InputTextForm,
  key_press: KeyPressForm,
  find_object: FindObjectForm,
  read_text: ReadTextForm,
  create_variable: CreateVariableForm,
  variable_operation: VariableOperationForm,
  open_app: OpenAppForm,
  wait: WaitForm,
  log: LogForm,
  loop: LoopForm,
  condition: ConditionForm,
  loop_break_if: ConditionForm,
  loop_continue_if: ConditionForm,
  conditional_start: ConditionalForm,
  create_input: InputForm,
  subroutine: SubroutineForm,
  capture_screenshot: LabelOnlyForm,
  loop_break: LabelOnlyForm,
  loop_continue: LabelOnlyForm,
  default_condition: LabelOnlyForm,
  loop_start: LabelOnlyForm,
};

export function formFor(type: string): ComponentType<{ ctx: FormContext }> | undefined {
  return TYPES_WITHOUT_FORM.has(type) ? undefined : FORMS[type];
}

export function SettingsDrawer(props: SettingsDrawerProps) {
  const Form = formFor(props.node.type);
  if (!Form) return null;
  const ctx: FormContext = { node: props.node, graph: props.graph, subroutineId: props.subroutineId, onSubmit: props.onSubmit };
  return (
    <TipProvider delayDuration={200}>
      <aside className="settings-drawer" aria-label="Block settings" data-node-id={props.node.id} data-block-type={props.node.type}>
        <header className="settings-head">
          <h2 className="settings-title">{props.node.data.label || props.node.type}</h2>
          <button type="button" className="dialog-x settings-close" aria-label="Close" onClick={props.onClose}>
            ×
          </button>
        </header>
        {/* A fresh form, from the node, each time the drawer shows a block. */}
        <Form key={props.node.id} ctx={ctx} />
      </aside>
    </TipProvider>
  );
}
