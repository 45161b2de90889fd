// The settings drawer: the form of the selected block's type.
import type { SettingsDrawerProps } from "./contract";

export function SettingsDrawer(props: SettingsDrawerProps) {
  return (
    <aside aria-label="Block settings" data-node-id={props.node.id}>
      <button type="button" aria-label="Close" onClick={props.onClose}>
        ×
      </button>
    </aside>
  );
}
