// The builder's header: back, the validity badge, the macro's name and its
// edit dialog, the inspector and the marketplace buttons.
import { useEffect } from "react";
import { useNavigate } from "react-router";
import { Inspector, MacroEditor } from "@/api/editor";
import { errorText } from "@/api/services";
import { EventsOn } from "@/bridge";
import { useStore } from "@/lib/store";
import { notify } from "@/ui/toast";
import { builderStore, type ValidationStatus } from "./store";

const VALIDATION_RESULT = "macro:validation-result";

export function BuilderHeader(props: {
  name: string;
  owned: boolean;
  listed: boolean;
  onEdit: () => void;
  onPublish: () => void;
}) {
  const navigate = useNavigate();
  const status = useStore(builderStore).validationStatus;

  // The validation summary while the header is shown; asked for once.
  useEffect(() => {
    const off = EventsOn(VALIDATION_RESULT, (payload) => {
      if (payload && typeof payload === "object") builderStore.set((s) => ({ ...s, validationStatus: payload as ValidationStatus }));
    });
    MacroEditor.UpdateValidationStatus().catch((e: unknown) => console.warn("UpdateValidationStatus:", errorText(e)));
    return off;
  }, []);

  const runInspector = () => {
    Inspector.RunInspector().catch((e: unknown) => notify.error(errorText(e)));
  };

  return (
    <header className="builder-header">
      <button type="button" className="icon-button" aria-label="Back" onClick={() => void navigate(-1)}>
        ←
      </button>
      {status ? (
        <span className={status.allValid ? "badge valid" : "badge invalid"}>{status.allValid ? "Valid" : "Invalid"}</span>
      ) : null}
      <h1 className="builder-title">{props.name}</h1>
      <button type="button" className="icon-button" aria-label="Update Macro" title="Update Macro" onClick={props.onEdit}>
        <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true">
          <path d="M4 20h4L19 9l-4-4L4 16zM13 7l4 4" fill="none" stroke="currentColor" strokeWidth="2" />
        </svg>
      </button>
      <span className="spacer" />
      <button type="button" className="button secondary" onClick={runInspector}>
        Scoutlet
      </button>
      {props.owned ? (
        <button type="button" className="button" onClick={props.onPublish}>
          {props.listed ? "Update in Marketplace" : "Publish to Marketplace"}
        </button>
      ) : null}
    </header>
  );
}
