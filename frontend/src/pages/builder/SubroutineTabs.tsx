// The tab bar: "Main" and one tab per subroutine, each marked valid or not,
// with rename and delete, and "+" for a new subroutine.
import { useState } from "react";
import { MacroEditor, type EditedMacro } from "@/api/editor";
import type { SubRoutine } from "@/api/flow";
import { errorText } from "@/api/services";
import { useStore } from "@/lib/store";
import { DotsIcon } from "@/ui/icons";
import { Field, Menu, Modal } from "@/ui/primitives";
import { notify } from "@/ui/toast";
import { newSubroutineName, renameError } from "./rules";
import { builderStore } from "./store";

function ValidMark({ valid }: { valid: boolean | undefined }) {
  if (valid === undefined) return null;
  return valid ? (
    <span className="tab-mark valid" role="img" aria-label="Valid">
      ✓
    </span>
  ) : (
    <span className="tab-mark invalid" role="img" aria-label="Invalid">
      ✕
    </span>
  );
}

function RenameDialog(props: { sub: SubRoutine | null; names: string[]; onClose: () => void }) {
  const [name, setName] = useState(props.sub?.name ?? "");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const sub = props.sub;
  const save = async () => {
    if (!sub) return;
    const problem = renameError(name, sub.name, props.names);
    setError(problem);
    if (problem) return;
    setBusy(true);
    try {
      // The program announces the rename; the page reloads on that.
      await MacroEditor.RenameSubroutine(sub.id, name.trim());
      props.onClose();
    } catch (e) {
      notify.error(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal open={sub !== null} onOpenChange={(open) => !open && props.onClose()} title="Rename Subroutine">
      <form
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <Field id="subroutine-name" label="Name" errors={error ? [error] : []}>
          <input
            id="subroutine-name"
            className="input"
            placeholder="Enter new name"
            value={name}
            autoFocus
            onChange={(e) => {
              setName(e.target.value);
              if (error !== null) setError(sub ? renameError(e.target.value, sub.name, props.names) : null);
            }}
          />
        </Field>
        <div className="dialog-actions">
          <button type="button" className="button secondary" onClick={props.onClose}>
            Cancel
          </button>
          <button type="submit" className="button" disabled={busy}>
            Save
          </button>
        </div>
      </form>
    </Modal>
  );
}

function DeleteDialog(props: { sub: SubRoutine | null; onClose: () => void }) {
  const [busy, setBusy] = useState(false);
  const remove = async () => {
    if (!props.sub) return;
    setBusy(true);
    try {
      await MacroEditor.DeleteSubroutine(props.sub.id);
    } catch (e) {
      notify.error(errorText(e));
    } finally {
      setBusy(false);
      props.onClose();
    }
  };
  return (
    <Modal open={props.sub !== null} onOpenChange={(open) => !open && props.onClose()} title="Delete Subroutine" role="alertdialog">
      <p>Are you sure you want to delete this subroutine? This action cannot be undone.</p>
      <div className="dialog-actions">
        <button type="button" className="button secondary" onClick={props.onClose}>
          Cancel
        </button>
        <button type="button" className="button danger" disabled={busy} onClick={() => void remove()}>
          Delete
        </button>
      </div>
    </Modal>
  );
}

export function SubroutineTabs({ macro }: { macro: EditedMacro }) {
  const state = useStore(builderStore);
  const subs = state.availableSubroutines;
  const status = state.validationStatus;
  const [renaming, setRenaming] = useState<SubRoutine | null>(null);
  const [deleting, setDeleting] = useState<SubRoutine | null>(null);
  const [creating, setCreating] = useState(false);

  const choose = (id: number | null) => builderStore.set((s) => ({ ...s, selectedSubroutineId: id }));

  const create = async () => {
    setCreating(true);
    try {
      const made = await MacroEditor.CreateSubroutine({ macro_id: macro.id, name: newSubroutineName(subs.length), description: "" });
      const sub: SubRoutine = {
        id: made.id,
        name: made.name,
        description: made.description,
        blocks: made.blocks,
        macro_type: "subroutine",
        target_device: macro.target_device,
      };
      builderStore.set((s) => ({ ...s, availableSubroutines: [...s.availableSubroutines, sub], selectedSubroutineId: sub.id }));
    } catch (e) {
      notify.error(errorText(e));
    } finally {
      setCreating(false);
    }
  };

  const tab = (key: string, label: string, id: number | null, valid: boolean | undefined, menu?: SubRoutine) => {
    const active = state.selectedSubroutineId === id;
    return (
      <div key={key} className={active ? "builder-tab active" : "builder-tab"}>
        <button type="button" role="tab" aria-selected={active} className="builder-tab-button" onClick={() => choose(id)}>
          <ValidMark valid={valid} />
          <span>{label}</span>
        </button>
        {menu ? (
          <Menu
            label={`Actions for ${menu.name}`}
            trigger={<DotsIcon />}
            items={[
              { label: "Rename", onSelect: () => setRenaming(menu) },
              { label: "Delete", onSelect: () => setDeleting(menu) },
            ]}
          />
        ) : null}
      </div>
    );
  };

  return (
    <nav className="builder-tabs" aria-label="Subroutines">
      <div role="tablist" className="builder-tab-list">
        {tab("main", "Main", null, status?.mainMacro)}
        {subs.map((s) => tab(String(s.id), s.name, s.id, status?.[String(s.id)], s))}
      </div>
      <button type="button" className="icon-button" aria-label="Add subroutine" title="Add subroutine" disabled={creating} onClick={() => void create()}>
        +
      </button>
      {renaming ? <RenameDialog key={renaming.id} sub={renaming} names={subs.map((s) => s.name)} onClose={() => setRenaming(null)} /> : null}
      <DeleteDialog sub={deleting} onClose={() => setDeleting(null)} />
    </nav>
  );
}
