// The add and edit dialogs of a group's device: name, port (a scanned port
// or a custom one) and, when adding, the macro.
import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect, useMemo } from "react";
import { Controller, useForm } from "react-hook-form";
import { z } from "zod";
import { EmulatorGroupService, type EmulatorDevice, type PortTable } from "@/api/groups";
import type { Macro } from "@/api/models";
import { errorText } from "@/api/services";
import { messagesOf } from "@/lib/formErrors";
import { Field, FormActions, Modal } from "@/ui/primitives";
import { notify } from "@/ui/toast";
import { deviceSchema, MIN_PORT, portChoices } from "./logic";
import { ChoiceSelect } from "./parts";

const CUSTOM = "custom";
const NO_MACRO = "none";

type DeviceForm = z.infer<ReturnType<typeof deviceSchema>>;

const EMPTY_DEVICE: DeviceForm = { name: "", choice: "", port: MIN_PORT, macro: NO_MACRO };

// The port rules know the group's other devices, so a port in use is
// refused; `ownId` is the device being edited.
function useDeviceForm(devices: DeviceDialogProps["devices"], ownId?: number) {
  const schema = useMemo(() => deviceSchema(devices, ownId), [devices, ownId]);
  return useForm<DeviceForm>({ resolver: zodResolver(schema), defaultValues: EMPTY_DEVICE });
}

function DeviceNameField({ form }: { form: ReturnType<typeof useForm<DeviceForm>> }) {
  return (
    <Field id="device-name" label="Device Name" errors={messagesOf(form.formState.errors.name)}>
      <input id="device-name" className="input" placeholder="My Game Device" {...form.register("name")} />
    </Field>
  );
}

function PortField(props: {
  form: ReturnType<typeof useForm<DeviceForm>>;
  ports: PortTable | null;
  devices: readonly Pick<EmulatorDevice, "id" | "port">[];
  ownId?: number;
  scanning: boolean;
  onRefresh: () => void;
}) {
  const { form } = props;
  const choice = form.watch("choice");
  const choices = useMemo(() => portChoices(props.ports, props.devices, props.ownId), [props.ports, props.devices, props.ownId]);
  return (
    <Field id="device-port" label="Port Number" errors={messagesOf(form.formState.errors.port)}>
      <div className="row">
        <Controller
          control={form.control}
          name="choice"
          render={({ field }) => (
            <ChoiceSelect
              id="device-port"
              label="Port Number"
              placeholder="Select a port"
              value={field.value}
              onValueChange={(v) => {
                field.onChange(v);
                if (v !== CUSTOM) form.setValue("port", Number(v), { shouldValidate: true });
              }}
              choices={[
                ...choices.map((c) => ({ value: String(c.port), label: c.label, disabled: c.inUse })),
                { value: CUSTOM, label: "Use custom port" },
              ]}
            />
          )}
        />
        <button type="button" className="button secondary small" disabled={props.scanning} onClick={props.onRefresh}>
          Refresh
        </button>
      </div>
      {choice === CUSTOM ? (
        <input
          className="input"
          type="number"
          aria-label="Custom port"
          placeholder="Enter port number (1024-65535)"
          {...form.register("port", { valueAsNumber: true })}
        />
      ) : null}
    </Field>
  );
}

export interface DeviceDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  groupId: number;
  groupName: string;
  devices: readonly EmulatorDevice[] | readonly { id: number; port: number }[];
  ports: PortTable | null;
  scanning: boolean;
  onRefreshPorts: () => void;
}

export function AddDeviceDialog(props: DeviceDialogProps & { macros: Macro[]; onAdded: (d: EmulatorDevice) => void }) {
  const form = useDeviceForm(props.devices);

  useEffect(() => {
    if (props.open) form.reset(EMPTY_DEVICE);
  }, [props.open, form]);

  const submit = form.handleSubmit(async (v) => {
    try {
      const created = await EmulatorGroupService.CreateEmulatorDevice({
        name: v.name.trim(),
        port: v.port,
        ...(v.macro !== NO_MACRO ? { macro_id: Number(v.macro) } : {}),
        group_id: props.groupId,
      });
      props.onAdded(created);
      notify.success("Device added successfully");
      props.onOpenChange(false);
    } catch (e) {
      console.error("CreateEmulatorDevice:", errorText(e));
      notify.error("Failed to add device");
    }
  });

  return (
    <Modal
      open={props.open}
      onOpenChange={props.onOpenChange}
      title="Add New Device"
      description={
        <>
          Add a new emulator device to the group <strong>{props.groupName}</strong>
        </>
      }
    >
      <form onSubmit={submit} noValidate>
        <DeviceNameField form={form} />
        <PortField
          form={form}
          ports={props.ports}
          devices={props.devices}
          scanning={props.scanning}
          onRefresh={props.onRefreshPorts}
        />
        <Controller
          control={form.control}
          name="macro"
          render={({ field }) => (
            <Field id="device-macro" label="Macro (Optional)">
              <ChoiceSelect
                id="device-macro"
                label="Macro (Optional)"
                value={field.value}
                onValueChange={field.onChange}
                choices={[{ value: NO_MACRO, label: "No macro" }, ...props.macros.map((m) => ({ value: String(m.id), label: m.name }))]}
              />
            </Field>
          )}
        />
        <FormActions label="Add Device" busyText="Adding..." busy={form.formState.isSubmitting} onCancel={() => props.onOpenChange(false)} />
      </form>
    </Modal>
  );
}

export function EditDeviceDialog(
  props: DeviceDialogProps & { device: { id: number; name: string; port: number } | null; onUpdated: (d: EmulatorDevice) => void },
) {
  const device = props.device;
  const form = useDeviceForm(props.devices, device?.id);

  useEffect(() => {
    if (!props.open || !device) return;
    const scanned = Object.hasOwn(props.ports ?? {}, String(device.port));
    form.reset({ name: device.name, choice: scanned ? String(device.port) : CUSTOM, port: device.port, macro: NO_MACRO });
    // Set up once per opening: a later scan leaves the fields alone.
  }, [props.open, device, form]);

  const submit = form.handleSubmit(async (v) => {
    if (!device) return;
    try {
      const updated = await EmulatorGroupService.UpdateEmulatorDevice(String(device.id), {
        name: v.name.trim(),
        port: v.port,
        group_id: props.groupId,
      });
      props.onUpdated(updated);
      notify.success("Device updated successfully");
      props.onOpenChange(false);
    } catch (e) {
      console.error("UpdateEmulatorDevice:", errorText(e));
      notify.error("Failed to update device");
    }
  });

  return (
    <Modal
      open={props.open}
      onOpenChange={props.onOpenChange}
      title="Edit Device Settings"
      description={
        <>
          Update device name and port in group <strong>{props.groupName}</strong>
        </>
      }
    >
      <form onSubmit={submit} noValidate>
        <DeviceNameField form={form} />
        <PortField
          form={form}
          ports={props.ports}
          devices={props.devices}
          ownId={device?.id}
          scanning={props.scanning}
          onRefresh={props.onRefreshPorts}
        />
        <FormActions label="Save Changes" busyText="Saving..." busy={form.formState.isSubmitting} onCancel={() => props.onOpenChange(false)} />
      </form>
    </Modal>
  );
}
