// The block editor's page store: one per UI, reset on every macro load.
import type { FlowNode, SubRoutine } from "@/api/flow";
import { createStore } from "@/lib/store";

// The last "macro:validation-result" payload: `allValid`, `mainMacro` and one
// boolean per subroutine under its id as text.
export type ValidationStatus = Record<string, boolean>;

export interface BuilderState {
  availableSubroutines: SubRoutine[];
  // The input nodes (`create_input`) of the graph shown on the active tab.
  availableInputs: FlowNode[];
  // The active subroutine tab, or null for the main macro.
  selectedSubroutineId: number | null;
  validationStatus: ValidationStatus | null;
}

export const emptyBuilderState = (): BuilderState => ({
  availableSubroutines: [],
  availableInputs: [],
  selectedSubroutineId: null,
  validationStatus: null,
});

export const builderStore = createStore<BuilderState>(emptyBuilderState());

export function resetBuilderStore(): void {
  builderStore.set(emptyBuilderState());
}
