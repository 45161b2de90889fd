import { ToggleGroup } from "radix-ui";
import { GridIcon, ListIcon } from "./icons";

export type View = "grid" | "table";

export type ViewItem = { value: View; label: string; title?: string };

const DEFAULT_ITEMS: ViewItem[] = [
  { value: "grid", label: "Grid view" },
  { value: "table", label: "Table view" },
];

// `items`: the two views in the page's own order and words.
export function ViewSwitch({ view, onView, items = DEFAULT_ITEMS }: { view: View; onView: (v: View) => void; items?: ViewItem[] }) {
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
      {items.map((item) => (
        <ToggleGroup.Item key={item.value} value={item.value} className="view-item" aria-label={item.label} title={item.title}>
          {item.value === "grid" ? <GridIcon /> : <ListIcon />}
        </ToggleGroup.Item>
      ))}
    </ToggleGroup.Root>
  );
}
