// The create and edit dialogs of a device group and its delete question.
import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect, useState } from "react";
import { useForm } from "react-hook-form";
import { z } from "zod";
import { EmulatorGroupService, type EmulatorGroup } from "@/api/groups";
import { errorText } from "@/api/services";
import { messagesOf } from "@/lib/formErrors";
import { Field, FormActions, Modal } from "@/ui/primitives";
import { notify } from "@/ui/toast";

export const groupSchema = z.object({
  name: z.string().min(3, "Name must be at least 3 characters").max(255, "Name must be at most 255 characters"),
  description: z.string(),
});
type GroupForm = z.infer<typeof groupSchema>;

function GroupFields({ form }: { form: ReturnType<typeof useForm<GroupForm>> }) {
  return (
    <>
      <Field id="group-name" label="Name" errors={messagesOf(form.formState.errors.name)}>
        <input id="group-name" className="input" placeholder="Group XYZ" {...form.register("name")} />
      </Field>
      <Field id="group-description" label="Description">
        <textarea id="group-description" className="input" rows={3} placeholder="My Group Description" {...form.register("description")} />
      </Field>
    </>
  );
}

export function CreateGroupDialog(props: { open: boolean; onOpenChange: (o: boolean) => void; onCreated: (g: EmulatorGroup) => void }) {
  const form = useForm<GroupForm>({ resolver: zodResolver(groupSchema), defaultValues: { name: "", description: "" } });
  useEffect(() => {
    if (props.open) form.reset({ name: "", description: "" });
  }, [props.open, form]);

  const submit = form.handleSubmit(async (v) => {
    try {
      const created = await EmulatorGroupService.CreateEmulatorGroup({ name: v.name, description: v.description });
      props.onCreated(created);
      notify.success(`${created?.name ?? v.name} created successfully`);
      notify.success("Group created successfully");
      props.onOpenChange(false);
    } catch (e) {
      console.error("CreateEmulatorGroup:", errorText(e));
      notify.error(errorText(e));
    }
  });

  return (
    <Modal
      open={props.open}
      onOpenChange={props.onOpenChange}
      title="Create Group"
      description="Create a new group to organize your emulators"
    >
      <form onSubmit={submit} noValidate>
        <GroupFields form={form} />
        <FormActions label="Create Group" busyText="Creating..." busy={form.formState.isSubmitting} />
      </form>
    </Modal>
  );
}

export function EditGroupDialog(props: { group: EmulatorGroup | null; onClose: () => void; onSaved: () => void }) {
  const form = useForm<GroupForm>({ resolver: zodResolver(groupSchema), defaultValues: { name: "", description: "" } });
  const g = props.group;
  useEffect(() => {
    if (g) form.reset({ name: g.name, description: g.description });
  }, [g, form]);

  const submit = form.handleSubmit(async (v) => {
    if (!g) return;
    try {
      await EmulatorGroupService.UpdateEmulatorGroup(String(g.id), { name: v.name, description: v.description });
      notify.success("Group updated successfully");
      props.onClose();
      props.onSaved();
    } catch (e) {
      console.error("UpdateEmulatorGroup:", errorText(e));
      notify.error("Failed to update group");
    }
  });

  return (
    <Modal open={g !== null} onOpenChange={(o) => !o && props.onClose()} title="Edit Group">
      <form onSubmit={submit} noValidate>
        <GroupFields form={form} />
        <FormActions label="Save Changes" busyText="Saving..." busy={form.formState.isSubmitting} onCancel={props.onClose} />
      </form>
    </Modal>
  );
}

export function DeleteGroupDialog(props: { group: EmulatorGroup | null; onClose: () => void; onDeleted: () => void }) {
  const [busy, setBusy] = useState(false);
  const g = props.group;
  async function confirm() {
    if (!g) return;
    setBusy(true);
    try {
      await EmulatorGroupService.DeleteEmulatorGroup(String(g.id));
      notify.success("Group deleted successfully");
      props.onClose();
      props.onDeleted();
    } catch (e) {
      console.error("DeleteEmulatorGroup:", errorText(e));
      notify.error("Failed to delete group");
    } finally {
      setBusy(false);
    }
  }
  return (
    <Modal
      open={g !== null}
      onOpenChange={(o) => !o && props.onClose()}
      role="alertdialog"
      title="Are you sure?"
      description={
        <>
          This action cannot be undone. This will permanently delete the group <strong>"{g?.name}"</strong> and remove it
          from the system.
        </>
      }
    >
      <div className="dialog-actions">
        <button type="button" className="button secondary" onClick={props.onClose}>
          Cancel
        </button>
        <button type="button" className="button danger" disabled={busy} onClick={() => void confirm()}>
          Delete
        </button>
      </div>
    </Modal>
  );
}
