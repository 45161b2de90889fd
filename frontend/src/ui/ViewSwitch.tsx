import { ToggleGroup } from "radix-ui";
import { GridIcon, ListIcon } from "./icons";

export type View = "grid" | "table";

export function ViewSwitch({ view, onView }: { view: View; onView: (v: View) => void }) {
  return (
    <ToggleGroup.Root
      type="single"
      className="view-switch"
      value={view}
      aria-label="View"
      onValueChange={(v) => {
        if (v === "grid" || v === "table") onView(v);
      }}
    >
      <ToggleGroup.Item value="grid" className="view-item" aria-label="Grid view">
        <GridIcon />
      </ToggleGroup.Item>
      <ToggleGroup.Item value="table" className="view-item" aria-label="Table view">
        <ListIcon />
      </ToggleGroup.Item>
    </ToggleGroup.Root>
  );
}
