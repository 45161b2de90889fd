// The publish dialog of the builder page: publishes a macro the user owns,
// or, when it already has a listing, updates that listing.
import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect, useState } from "react";
import { useForm } from "react-hook-form";
import { z } from "zod";
import { errorText, MarketplaceService } from "@/api/services";
import { messagesOf } from "@/lib/formErrors";
import { Field, Modal } from "@/ui/primitives";

export const publishSchema = z.object({
  name: z.string().min(3, "Name must be at least 3 characters"),
  description: z.string().min(10, "Description must be at least 10 characters"),
  change_log: z.string().min(5, "Change log is required"),
});
type PublishForm = z.infer<typeof publishSchema>;

// Adds a tag when its trimmed text is not empty and not yet there.
export function addTag(tags: string[], text: string): string[] {
  const tag = text.trim();
  if (!tag || tags.includes(tag)) return tags;
  return [...tags, tag];
}

export interface PublishTarget {
  macroId: number;
  // The macro's listing, when it has one.
  marketplaceId?: number | null;
}

export function PublishDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  target: PublishTarget;
  onDone?: () => void;
}) {
  const listingId = props.target.marketplaceId ?? null;
  const updating = listingId !== null && listingId !== undefined && listingId > 0;
  const [tags, setTags] = useState<string[]>([]);
  const [tagText, setTagText] = useState("");
  const [loadError, setLoadError] = useState("");
  const [submitError, setSubmitError] = useState("");
  const form = useForm<PublishForm>({
    resolver: zodResolver(publishSchema),
    defaultValues: { name: "", description: "", change_log: "" },
  });
  const { errors, isSubmitting } = form.formState;

  useEffect(() => {
    if (!props.open) return;
    setSubmitError("");
    setLoadError("");
    if (!updating) return;
    let live = true;
    MarketplaceService.GetMarketplaceItem(listingId).then(
      (item) => {
        if (!live || !item) return;
        form.reset({ name: item.name, description: item.description, change_log: "" });
        setTags(item.tags?.tags ?? []);
      },
      (e: unknown) => live && setLoadError(`Failed to load marketplace data: ${errorText(e)}`),
    );
    return () => {
      live = false;
    };
  }, [props.open, updating, listingId, form]);

  const submit = form.handleSubmit(async (v) => {
    setSubmitError("");
    try {
      if (updating) {
        await MarketplaceService.UpdatePublishedMacro({
          listing_id: listingId,
          macro_id: props.target.macroId,
          name: v.name,
          description: v.description,
          category_id: null,
          tags,
          published: null,
          change_log: v.change_log,
        });
      } else {
        await MarketplaceService.PublishMacro({
          macro_id: props.target.macroId,
          name: v.name,
          description: v.description,
          change_log: v.change_log,
          tags,
        });
      }
      props.onOpenChange(false);
      props.onDone?.();
    } catch (e) {
      setSubmitError(`Error ${updating ? "updating" : "publishing"} macro: ${errorText(e)}`);
    }
  });

  const add = () => {
    setTags((t) => addTag(t, tagText));
    setTagText("");
  };

  return (
    <Modal
      open={props.open}
      onOpenChange={props.onOpenChange}
      title={updating ? "Update Macro in Marketplace" : "Publish Macro to Marketplace"}
      wide
    >
      {loadError ? (
        <p className="field-error" role="alert">
          {loadError}
        </p>
      ) : null}
      <form onSubmit={submit} noValidate>
        <Field id="pub-name" label="Name" hint="This is how your macro will appear in the marketplace" errors={messagesOf(errors.name)}>
          <input id="pub-name" className="input" {...form.register("name")} />
        </Field>
        <Field
          id="pub-description"
          label="Description"
          hint="Provide details about what your macro does and how to use it"
          errors={messagesOf(errors.description)}
        >
          <textarea id="pub-description" className="input" rows={4} {...form.register("description")} />
        </Field>
        <Field
          id="pub-changelog"
          label={updating ? "Change Log" : "Initial Release Notes"}
          hint={updating ? "What's new in this version?" : "Describe the initial release of your macro"}
          errors={messagesOf(errors.change_log)}
        >
          <textarea id="pub-changelog" className="input" rows={3} {...form.register("change_log")} />
        </Field>
        <Field id="pub-tag" label="Tags (Optional)" hint="Add tags to help users find your macro">
          <div className="row">
            <input
              id="pub-tag"
              className="input"
              placeholder="Add a tag"
              value={tagText}
              onChange={(e) => setTagText(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  add();
                }
              }}
            />
            <button type="button" className="button secondary" onClick={add}>
              Add
            </button>
          </div>
          <div className="chips">
            {tags.map((t) => (
              <button
                key={t}
                type="button"
                className="chip"
                aria-label={`Remove ${t}`}
                onClick={() => setTags((list) => list.filter((x) => x !== t))}
              >
                {t} ×
              </button>
            ))}
          </div>
        </Field>
        {submitError ? (
          <p className="field-error" role="alert">
            {submitError}
          </p>
        ) : null}
        <div className="dialog-actions">
          <button type="button" className="button secondary" onClick={() => props.onOpenChange(false)}>
            Cancel
          </button>
          <button type="submit" className="button" disabled={isSubmitting}>
            {isSubmitting ? "Processing..." : updating ? "Update" : "Publish"}
          </button>
        </div>
      </form>
    </Modal>
  );
}
