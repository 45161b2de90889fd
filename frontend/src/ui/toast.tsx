// Transient notices at the top right of the window, each with a close button.
import { Toast } from "radix-ui";
import { createStore, useStore } from "@/lib/store";

export type NoticeKind = "success" | "error" | "warning" | "info";
export interface Notice {
  id: number;
  kind: NoticeKind;
  text: string;
}

// The notices shown now (read by tests too).
export const notices = createStore<Notice[]>([]);
let nextId = 1;

function push(kind: NoticeKind, text: string): void {
  const id = nextId++;
  notices.set((list) => [...list, { id, kind, text }]);
}

export const notify = {
  success: (text: string) => push("success", text),
  error: (text: string) => push("error", text),
  warning: (text: string) => push("warning", text),
  info: (text: string) => push("info", text),
};

function dismiss(id: number): void {
  notices.set((list) => list.filter((n) => n.id !== id));
}

export function Notices() {
  const list = useStore(notices);
  return (
    <Toast.Provider swipeDirection="right" duration={5000}>
      {list.map((n) => (
        <Toast.Root
          key={n.id}
          className={`notice notice-${n.kind}`}
          data-kind={n.kind}
          type={n.kind === "error" ? "foreground" : "background"}
          onOpenChange={(open) => {
            if (!open) dismiss(n.id);
          }}
        >
          <Toast.Description className="notice-text">{n.text}</Toast.Description>
          <Toast.Close className="notice-close" aria-label="Close">
            ×
          </Toast.Close>
        </Toast.Root>
      ))}
      <Toast.Viewport className="notice-viewport" />
    </Toast.Provider>
  );
}
