// The confirmation before a block is deleted, with a warning by its type.
import type { CanvasNode } from "./nodes";
import { deleteWarning } from "./rules";
import { Modal } from "@/ui/primitives";

export function DeleteBlockDialog(props: { node: CanvasNode | null; onCancel: () => void; onConfirm: () => void }) {
  const node = props.node;
  const warning = node ? deleteWarning(node.type ?? "") : null;
  return (
    <Modal
      open={node !== null}
      onOpenChange={(open) => {
        if (!open) props.onCancel();
      }}
      title="Are you sure ?"
      role="alertdialog"
    >
      <p className="delete-text">
        {"You are about to delete \u00a0 Block:"}
        <b className="delete-label">{node?.data?.label ?? ""}</b>
      </p>
      {warning ? <p className="delete-warning">{warning}</p> : null}
      <p className="delete-text">This action can not be reversed!</p>
      <div className="dialog-actions">
        <button type="button" className="button secondary" onClick={props.onCancel}>
          Cancel
        </button>
        <button type="button" className="button danger" onClick={props.onConfirm}>
          Yes, Delete
        </button>
      </div>
    </Modal>
  );
}
