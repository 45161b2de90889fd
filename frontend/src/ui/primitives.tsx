// The accessible building blocks every page uses (dialogs, selects, tabs,
// switches, tooltips, menus), on Radix, styled by styles.css.
import { Dialog as D, DropdownMenu, Select as S, Switch as Sw, Tabs as T, Tooltip as Tt } from "radix-ui";
import type { ReactNode } from "react";
import { getNonce } from "get-nonce";

export function Modal(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  wide?: boolean;
  role?: "dialog" | "alertdialog";
  // False: no corner button; the dialog's own buttons, Escape and a click
  // outside close it.
  closeButton?: boolean;
}) {
  return (
    <D.Root open={props.open} onOpenChange={props.onOpenChange}>
      <D.Portal>
        <D.Overlay className="dialog-overlay" />
        <D.Content
          className={props.wide ? "dialog dialog-wide" : "dialog"}
          role={props.role ?? "dialog"}
          aria-describedby={props.description ? undefined : undefined}
        >
          <D.Title className="dialog-title">{props.title}</D.Title>
          {props.description ? (
            <D.Description className="dialog-description">{props.description}</D.Description>
          ) : (
            <D.Description className="visually-hidden">{props.title}</D.Description>
          )}
          {props.children}
          {props.closeButton === false ? null : (
            <D.Close className="dialog-x" aria-label="Close dialog">
              ×
            </D.Close>
          )}
        </D.Content>
      </D.Portal>
    </D.Root>
  );
}

export interface Option {
  value: string;
  label: string;
  disabled?: boolean;
}

export function Select(props: {
  value: string;
  onValueChange: (value: string) => void;
  options: Option[];
  label: string;
  placeholder?: string;
  id?: string;
  disabled?: boolean;
  // An extra class for the open list.
  contentClassName?: string;
}) {
  return (
    <S.Root value={props.value} onValueChange={props.onValueChange} disabled={props.disabled}>
      <S.Trigger className="select-trigger" aria-label={props.label} id={props.id}>
        <S.Value placeholder={props.placeholder} />
        <S.Icon className="select-icon">▾</S.Icon>
      </S.Trigger>
      <S.Portal>
        <S.Content
          className={props.contentClassName ? `select-content ${props.contentClassName}` : "select-content"}
          position="popper"
          sideOffset={4}
        >
          <S.Viewport className="select-viewport" nonce={getNonce()}>
            {props.options.map((o) => (
              <S.Item key={o.value} value={o.value} disabled={o.disabled} className="select-item">
                <S.ItemText>{o.label}</S.ItemText>
              </S.Item>
            ))}
          </S.Viewport>
        </S.Content>
      </S.Portal>
    </S.Root>
  );
}

export function Switch(props: { checked: boolean; onCheckedChange: (v: boolean) => void; label: string; id: string }) {
  return (
    <span className="switch-row">
      <Sw.Root className="switch" id={props.id} checked={props.checked} onCheckedChange={props.onCheckedChange}>
        <Sw.Thumb className="switch-thumb" />
      </Sw.Root>
      <label htmlFor={props.id}>{props.label}</label>
    </span>
  );
}

export function Tabs(props: { tabs: { value: string; label: string; content: ReactNode }[]; defaultValue: string }) {
  return (
    <T.Root className="tabs" defaultValue={props.defaultValue}>
      <T.List className="tabs-list">
        {props.tabs.map((t) => (
          <T.Trigger key={t.value} value={t.value} className="tabs-trigger">
            {t.label}
          </T.Trigger>
        ))}
      </T.List>
      {props.tabs.map((t) => (
        <T.Content key={t.value} value={t.value} className="tabs-content">
          {t.content}
        </T.Content>
      ))}
    </T.Root>
  );
}

export function Tip(props: { text: string; children: ReactNode }) {
  return (
    <Tt.Root>
      <Tt.Trigger asChild>{props.children}</Tt.Trigger>
      <Tt.Portal>
        <Tt.Content className="tooltip" sideOffset={4}>
          {props.text}
        </Tt.Content>
      </Tt.Portal>
    </Tt.Root>
  );
}

export const TipProvider = Tt.Provider;

export function Menu(props: { trigger: ReactNode; label: string; items: { label: string; onSelect: () => void }[] }) {
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger className="menu-trigger" aria-label={props.label}>
        {props.trigger}
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu" align="end" sideOffset={4}>
          {props.items.map((i) => (
            <DropdownMenu.Item key={i.label} className="menu-item" onSelect={i.onSelect}>
              {i.label}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

// A form field: its label, the control, an optional hint and every message
// its rules give.
export function Field(props: { id: string; label: ReactNode; hint?: string; errors?: string[]; children: ReactNode }) {
  return (
    <div className="field">
      <label htmlFor={props.id} className="field-label">
        {props.label}
      </label>
      {props.children}
      {props.hint ? <p className="field-hint">{props.hint}</p> : null}
      {props.errors?.map((m) => (
        <p key={m} className="field-error" role="alert">
          {m}
        </p>
      ))}
    </div>
  );
}

export function Spinner() {
  return <span className="spinner" aria-hidden="true" />;
}

// A form dialog's buttons: Cancel when the dialog can be left that way, and
// the submit button, which shows the spinner and `busyText` while it works.
export function FormActions(props: { label: string; busyText: string; busy: boolean; onCancel?: () => void }) {
  return (
    <div className="dialog-actions">
      {props.onCancel ? (
        <button type="button" className="button secondary" onClick={props.onCancel}>
          Cancel
        </button>
      ) : null}
      <button type="submit" className="button" disabled={props.busy}>
        {props.busy ? (
          <>
            <Spinner /> {props.busyText}
          </>
        ) : (
          props.label
        )}
      </button>
    </div>
  );
}
