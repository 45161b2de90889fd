// The create dialog: a named project by hand, or one the assistant drafts
// from a description.
import { zodResolver } from "@hookform/resolvers/zod";
import { RadioGroup } from "radix-ui";
import { useEffect, useState } from "react";
import { Controller, useForm } from "react-hook-form";
import { z } from "zod";
import type { Macro, MacroCategoryDto } from "@/api/models";
import { errorText, MacroService } from "@/api/services";
import { loadCategories } from "@/app/stores";
import { messagesOf } from "@/lib/formErrors";
import { Field, Modal, Select, Spinner, Switch } from "@/ui/primitives";
import { notify } from "@/ui/toast";

const target = z.enum(["mobile", "desktop"], { error: "Please select your target device" });
const category = z.string().min(1, "Please select a category");

export const manualSchema = z.object({
  name: z.string().min(3, "Name must be at least 3 characters").max(255, "Name must be at most 255 characters"),
  description: z.string(),
  category_id: category,
  target_device: target,
});
export const aiSchema = z.object({
  description: z.string(),
  category_id: category,
  target_device: target,
});
type ManualForm = z.infer<typeof manualSchema>;
type AiForm = z.infer<typeof aiSchema>;

function useCategories(open: boolean) {
  const [categories, setCategories] = useState<MacroCategoryDto[] | null>(null);
  useEffect(() => {
    if (!open) return;
    let live = true;
    loadCategories().then(
      (c) => live && setCategories(c),
      (e: unknown) => {
        console.error("ListMacroCategories:", errorText(e));
        if (live) setCategories([]);
        notify.error("Failed to fetch macro categories");
      },
    );
    return () => {
      live = false;
    };
  }, [open]);
  return categories;
}

function TargetChoice(props: { value: string; onChange: (v: string) => void }) {
  return (
    <RadioGroup.Root className="radio-group" value={props.value} onValueChange={props.onChange} aria-label="Target Device">
      {[
        { v: "mobile", label: "Mobile", hint: "Automate things on your mobile device" },
        { v: "desktop", label: "Desktop", hint: "Automate things on your desktop" },
      ].map((o) => (
        <label key={o.v} className="radio-card">
          <RadioGroup.Item value={o.v} className="radio">
            <RadioGroup.Indicator className="radio-dot" />
          </RadioGroup.Item>
          <span>
            <strong>{o.label}</strong>
            <span className="field-hint">{o.hint}</span>
          </span>
        </label>
      ))}
    </RadioGroup.Root>
  );
}

function CategoryField(props: { categories: MacroCategoryDto[] | null; value: string; onChange: (v: string) => void; errors: string[] }) {
  return (
    <Field id="category" label="Category" errors={props.errors}>
      {props.categories === null ? (
        <p className="muted">Loading categories...</p>
      ) : (
        <Select
          id="category"
          label="Category"
          placeholder="Select a category"
          value={props.value}
          onValueChange={props.onChange}
          options={props.categories.map((c) => ({ value: String(c.id), label: c.name }))}
        />
      )}
    </Field>
  );
}

export function CreateMacroDialog(props: { open: boolean; onOpenChange: (o: boolean) => void; onCreated: (m: Macro) => void }) {
  const [aiMode, setAiMode] = useState(false);
  const categories = useCategories(props.open);
  const manual = useForm<ManualForm>({
    resolver: zodResolver(manualSchema),
    defaultValues: { name: "", description: "", category_id: "", target_device: "mobile" },
  });
  const ai = useForm<AiForm>({
    resolver: zodResolver(aiSchema),
    defaultValues: { description: "", category_id: "", target_device: "mobile" },
  });

  const close = () => {
    props.onOpenChange(false);
    manual.reset();
    ai.reset();
  };

  const submitManual = manual.handleSubmit(async (v) => {
    try {
      const created = await MacroService.CreateMacro({
        name: v.name,
        description: v.description,
        target_device: v.target_device,
        ai_instructions: null,
        category_id: Number(v.category_id),
      });
      props.onCreated(created);
      notify.success(`${created?.name ?? v.name} created successfully`);
      close();
    } catch (e) {
      console.error("CreateMacro:", errorText(e));
      notify.error("Failed to create macro");
    }
  });

  const submitAi = ai.handleSubmit(async (v) => {
    try {
      const created = await MacroService.CreateMacro({
        name: "",
        description: "",
        target_device: v.target_device,
        ai_instructions: v.description,
        category_id: Number(v.category_id),
      });
      props.onCreated(created);
      notify.success("AI generated macro created successfully");
      close();
    } catch (e) {
      console.error("CreateMacro:", errorText(e));
      notify.error("Failed to create macro");
    }
  });

  const busy = manual.formState.isSubmitting || ai.formState.isSubmitting;

  return (
    <Modal
      open={props.open}
      onOpenChange={(o) => (o ? props.onOpenChange(true) : close())}
      title="Create Project"
      description="Create a new project to start building your workflow."
      wide
    >
      <Switch id="ai-mode" label="AI Assistant Mode" checked={aiMode} onCheckedChange={setAiMode} />
      {aiMode ? (
        <form onSubmit={submitAi} noValidate>
          <Field id="ai-description" label="Describe what you want to automate" errors={messagesOf(ai.formState.errors.description)}>
            <textarea
              id="ai-description"
              className="input"
              rows={4}
              placeholder="E.g., I want to automatically backup my photos to cloud storage every day at 8pm"
              {...ai.register("description")}
            />
          </Field>
          <Controller
            control={ai.control}
            name="category_id"
            render={({ field, fieldState }) => (
              <CategoryField categories={categories} value={field.value} onChange={field.onChange} errors={messagesOf(fieldState.error)} />
            )}
          />
          <Controller
            control={ai.control}
            name="target_device"
            render={({ field, fieldState }) => (
              <Field id="target-ai" label="Target Device" errors={messagesOf(fieldState.error)}>
                <TargetChoice value={field.value} onChange={field.onChange} />
              </Field>
            )}
          />
          {ai.formState.isSubmitting ? <p className="muted">AI is analyzing your request and generating the macro...</p> : null}
          <div className="dialog-actions">
            <button type="submit" className="button" disabled={busy}>
              {ai.formState.isSubmitting ? (
                <>
                  <Spinner /> Generating...
                </>
              ) : (
                "Generate with AI"
              )}
            </button>
          </div>
        </form>
      ) : (
        <form onSubmit={submitManual} noValidate>
          <Field id="name" label="Name" errors={messagesOf(manual.formState.errors.name)}>
            <input id="name" className="input" placeholder="Project XYZ" {...manual.register("name")} />
          </Field>
          <Field id="description" label="Description" errors={messagesOf(manual.formState.errors.description)}>
            <textarea id="description" className="input" rows={3} placeholder="My Macro Description" {...manual.register("description")} />
          </Field>
          <Controller
            control={manual.control}
            name="category_id"
            render={({ field, fieldState }) => (
              <CategoryField categories={categories} value={field.value} onChange={field.onChange} errors={messagesOf(fieldState.error)} />
            )}
          />
          <Controller
            control={manual.control}
            name="target_device"
            render={({ field, fieldState }) => (
              <Field id="target" label="Target Device" errors={messagesOf(fieldState.error)}>
                <TargetChoice value={field.value} onChange={field.onChange} />
              </Field>
            )}
          />
          {manual.formState.isSubmitting ? <p className="muted">Creating your project...</p> : null}
          <div className="dialog-actions">
            <button type="submit" className="button" disabled={busy}>
              {manual.formState.isSubmitting ? (
                <>
                  <Spinner /> Creating...
                </>
              ) : (
                "Create Project"
              )}
            </button>
          </div>
        </form>
      )}
    </Modal>
  );
}
