// "Update Macro": the macro's name and description, saved together with the
// page's copy of the main graph (its canvas positions and sizes included).
import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect } from "react";
import { useForm } from "react-hook-form";
import { z } from "zod";
import { MacroEditor, type EditedMacro } from "@/api/editor";
import type { FlowGraph } from "@/api/flow";
import { errorText } from "@/api/services";
import { messagesOf } from "@/lib/formErrors";
import { Field, Modal } from "@/ui/primitives";
import { notify } from "@/ui/toast";

export const updateMacroSchema = z.object({
  name: z.string().min(3, "Name must be at least 3 characters").max(255, "Name must be at most 255 characters"),
  description: z.string(),
});
type UpdateForm = z.infer<typeof updateMacroSchema>;

export const NO_GRAPH_MESSAGE = "The macro's blocks could not be read; nothing was saved";

const hasNodes = (g: FlowGraph | null | undefined): g is FlowGraph => Array.isArray(g?.nodes) && g.nodes.length > 0;

// The graph to save: the page's copy, else the one the program holds. A
// missing copy never goes out as an empty graph over the stored one.
export async function graphToSave(pageCopy: FlowGraph | null): Promise<FlowGraph | null> {
  if (hasNodes(pageCopy)) return pageCopy;
  try {
    const held = await MacroEditor.GetCurrentMacroBlocks();
    return hasNodes(held) ? { nodes: held.nodes, edges: held.edges ?? [] } : null;
  } catch {
    return null;
  }
}

export function UpdateMacroDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  macro: EditedMacro;
  mainGraph: FlowGraph | null;
  onSaved: (macro: EditedMacro) => void;
}) {
  const form = useForm<UpdateForm>({
    resolver: zodResolver(updateMacroSchema),
    mode: "onChange",
    defaultValues: { name: props.macro.name, description: props.macro.description ?? "" },
  });
  const { errors, isSubmitting } = form.formState;

  useEffect(() => {
    if (props.open) form.reset({ name: props.macro.name, description: props.macro.description ?? "" });
  }, [props.open, props.macro, form]);

  const submit = form.handleSubmit(async (v) => {
    const blocks = await graphToSave(props.mainGraph);
    if (!blocks) {
      notify.error(NO_GRAPH_MESSAGE);
      return;
    }
    try {
      const saved = await MacroEditor.UpdateMacro(props.macro.id, { name: v.name, description: v.description ?? "", blocks });
      notify.success(`${saved.name} updated successfully`);
      props.onSaved(saved);
      props.onOpenChange(false);
    } catch (e) {
      notify.error(errorText(e));
    }
  });

  return (
    <Modal open={props.open} onOpenChange={props.onOpenChange} title="Update Macro">
      <form onSubmit={submit} noValidate>
        <Field id="macro-name" label="Name" errors={messagesOf(errors.name)}>
          <input id="macro-name" className="input" placeholder="My Macro" {...form.register("name")} />
        </Field>
        <Field id="macro-description" label="Description" errors={messagesOf(errors.description)}>
          <textarea id="macro-description" className="input" rows={3} placeholder="My Macro Description" {...form.register("description")} />
        </Field>
        <div className="dialog-actions">
          <button type="submit" className="button" disabled={isSubmitting}>
            Save Changes
          </button>
        </div>
      </form>
    </Modal>
  );
}
