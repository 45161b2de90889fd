// One small inline icon per block type (the page loads only its own files).
import type { ReactNode } from "react";

const P = (d: string) => <path d={d} fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />;

const SHAPES: Record<string, ReactNode> = {
  click: P("M9 3v10l3-3 2 5 2-1-2-5h4z"),
  swipe: P("M4 12h14M14 8l4 4-4 4"),
  input_text: P("M4 6h16v12H4zM8 10h0M12 10h0M16 10h0M8 14h8"),
  key_press: P("M5 7h14v10H5zM9 11h6"),
  find_object: P("M10 4a6 6 0 1 0 0 12a6 6 0 1 0 0-12M15 15l5 5"),
  read_text: P("M4 5h16M4 10h10M4 15h16M4 20h8"),
  capture_screenshot: P("M4 8h4l2-3h4l2 3h4v11H4zM12 11a3 3 0 1 0 0 6a3 3 0 1 0 0-6"),
  create_variable: P("M7 4c-3 4-3 12 0 16M17 4c3 4 3 12 0 16M10 9l4 6M14 9l-4 6"),
  variable_operation: P("M5 12h14M12 5v14"),
  open_app: P("M5 5h6v6H5zM13 5h6v6h-6zM5 13h6v6H5zM13 13h6v6h-6z"),
  wait: P("M12 4a8 8 0 1 0 0 16a8 8 0 1 0 0-16M12 8v4l3 2"),
  conditional_start: P("M12 3l8 9-8 9-8-9z"),
  condition: P("M6 4v16M6 6h10l-2 3 2 3H6"),
  default_condition: P("M6 4v16M6 6h10v6H6"),
  conditional_end: P("M6 4l6 8 6-8M12 12v8"),
  loop: P("M4 12a8 8 0 0 1 14-5M20 12a8 8 0 0 1-14 5M18 3v4h-4M6 21v-4h4"),
  loop_start: P("M8 5v14l11-7z"),
  loop_end: P("M6 6h12v12H6z"),
  loop_break: P("M10 4H5v16h5M14 8l4 4-4 4M18 12H9"),
  loop_break_if: P("M10 4H5v16h5M14 8l4 4-4 4M18 12H9M20 4h0"),
  loop_continue: P("M4 12a8 8 0 1 0 3-6M4 4v4h4"),
  loop_continue_if: P("M4 12a8 8 0 1 0 3-6M4 4v4h4M12 9v4"),
  start: P("M8 5v14l11-7z"),
  end: P("M6 6h12v12H6z"),
  create_input: P("M4 12h10M10 8l4 4-4 4M18 4v16"),
  subroutine: P("M8 4H5v16h3M16 4h3v16h-3M10 12h4"),
  log: P("M6 4h9l3 3v13H6zM9 10h6M9 14h6M9 18h3"),
};

export function BlockIcon({ type }: { type: string }) {
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true" className="block-icon">
      {SHAPES[type] ?? P("M5 5h14v14H5z")}
    </svg>
  );
}

export function WarningIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" role="img" aria-label="Block configuration is incomplete" className="block-warning-icon">
      <path d="M12 3l10 18H2z" fill="currentColor" />
      <path d="M12 9v5M12 17v1" stroke="#fff" strokeWidth="2" strokeLinecap="round" />
    </svg>
  );
}
