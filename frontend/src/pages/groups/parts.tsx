// Pieces the group pages and the PC Mode page share: a select whose items
// may be disabled, the run status badge, log level marks, the grid/table
// switch and the text-file download.
import { Select } from "@/ui/primitives";
import type { ViewItem } from "@/ui/ViewSwitch";
import { statusLabel } from "./logic";
import "./groups.css";

export interface Choice {
  value: string;
  label: string;
  disabled?: boolean;
}

export function ChoiceSelect(props: {
  value: string;
  onValueChange: (value: string) => void;
  choices: Choice[];
  label: string;
  placeholder?: string;
  id?: string;
  disabled?: boolean;
}) {
  const { choices, ...rest } = props;
  return <Select {...rest} options={choices} contentClassName="choice-select-content" />;
}

export function StatusBadge({ status }: { status: string }) {
  return (
    <span className={`run-badge run-${status}`} data-status={status}>
      {statusLabel(status)}
    </span>
  );
}

const LEVEL_MARKS: Record<string, string> = {
  ERROR: "✖",
  WARN: "▲",
  INFO: "●",
  DEBUG: "◆",
  USER: "★",
};

export function LevelMark({ level }: { level: string }) {
  return (
    <span className={`level-mark level-${level.toLowerCase()}`} aria-label={level} role="img">
      {LEVEL_MARKS[level] ?? "•"}
    </span>
  );
}

// The group list shows its table view first, each view with a tooltip.
export const GROUP_VIEWS: ViewItem[] = [
  { value: "table", label: "Table View", title: "Table View" },
  { value: "grid", label: "Grid View", title: "Grid View" },
];

// Hands a text file to the browser's download; false when it could not.
export function downloadText(fileName: string, text: string): boolean {
  try {
    const url = URL.createObjectURL(new Blob([text], { type: "text/plain;charset=utf-8" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = fileName;
    link.rel = "noopener";
    document.body.append(link);
    link.click();
    link.remove();
    // The browser has taken the file once the click's task has run.
    setTimeout(() => URL.revokeObjectURL(url), 1000);
    return true;
  } catch (e) {
    console.error("download:", e);
    return false;
  }
}

export function ProgressBar({ percent }: { percent: number }) {
  const width = Math.max(0, Math.min(100, percent));
  return (
    <div className="progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(width)}>
      <div className="progress-fill" style={{ width: `${width}%` }} />
    </div>
  );
}
