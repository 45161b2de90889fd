import { zodResolver } from "@hookform/resolvers/zod";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useForm } from "react-hook-form";
import { z } from "zod";
import { ImageUploadService } from "@generated/bridge";
import { Modal } from "../../../frontend/src/ui/primitives";
import {
  dataUrlBytes,
  DEFAULT_FILE_BASE,
  FILE_NAME_MESSAGE,
  fileNameProblem,
  fileNameValid,
  reasonOf,
  uploadOutcome,
  type UploadAnswer,
} from "./logic";

interface SaveFilePicker {
  (options: {
    suggestedName: string;
    types: { description: string; accept: Record<string, string[]> }[];
  }): Promise<{ createWritable(): Promise<{ write(data: Blob): Promise<void>; close(): Promise<void> }> }>;
}

function savePicker(): SaveFilePicker | null {
  const w = window as unknown as { showSaveFilePicker?: SaveFilePicker };
  return typeof w.showSaveFilePicker === "function" ? w.showSaveFilePicker.bind(window) : null;
}

// The file name field: its message shows while a name that is not empty
// breaks the rule; an upload also needs a name at all (its button says so).
const nameSchema = z.object({
  name: z.string().refine((name) => fileNameProblem(name) === null, FILE_NAME_MESSAGE),
});
type NameForm = z.infer<typeof nameSchema>;

type Method = "save" | "upload";
interface Success {
  message: string;
  upload?: { fileName: string; path?: string; sizeKb?: number };
}

interface Props {
  image: string;
  onClose: () => void;
  onSaved: (fileName: string) => void;
}

export function CropDialog({ image, onClose, onSaved }: Props) {
  const [method, setMethod] = useState<Method | null>(null);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<Success | null>(null);
  const form = useForm<NameForm>({
    resolver: zodResolver(nameSchema),
    mode: "onChange",
    defaultValues: { name: `${DEFAULT_FILE_BASE}_cropped` },
  });
  const name = form.watch("name");
  const pickerAvailable = savePicker() !== null;
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const closeLater = (ms: number) => {
    clearTimeout(closeTimer.current);
    closeTimer.current = setTimeout(() => close.current(), ms);
  };
  const tryClose = () => {
    if (!running) onClose();
  };

  const fileName = `${name}.png`;
  const problem = form.formState.errors.name?.message ?? null;
  const actionEnabled = method !== null && !running && (method !== "upload" || fileNameValid(name));

  const saveAs = async (base: string) => {
    const picker = savePicker();
    if (!picker) return;
    const chosen = `${base}.png`;
    setRunning(true);
    setError(null);
    try {
      const handle = await picker({
        suggestedName: chosen,
        types: [{ description: "PNG Images", accept: { "image/png": [".png"] } }],
      });
      const writable = await handle.createWritable();
      await writable.write(new Blob([Uint8Array.from(dataUrlBytes(image))], { type: "image/png" }));
      await writable.close();
      setSuccess({ message: `Image saved successfully as ${chosen}!` });
      onSaved(chosen);
      closeLater(1500);
    } catch (e) {
      setError(e instanceof DOMException && e.name === "AbortError" ? "Save cancelled by user" : "Failed to save image");
    } finally {
      setRunning(false);
    }
  };

  const upload = async (base: string) => {
    if (!fileNameValid(base)) return;
    setRunning(true);
    setError(null);
    try {
      const answer = (await ImageUploadService.UploadImage(dataUrlBytes(image), `${base}.png`, base)) as UploadAnswer;
      const outcome = uploadOutcome(answer, base);
      if (!outcome.ok) {
        setError(outcome.message);
        return;
      }
      setSuccess({
        message: outcome.message,
        upload: {
          fileName: outcome.fileName,
          ...(outcome.path ? { path: outcome.path } : {}),
          ...(outcome.sizeKb !== undefined ? { sizeKb: outcome.sizeKb } : {}),
        },
      });
      onSaved(outcome.fileName);
      closeLater(2000);
    } catch (e) {
      setError(reasonOf(e, "Failed to upload image to server"));
    } finally {
      setRunning(false);
    }
  };

  // Saving to a file takes any name the picker is offered; an upload only a
  // valid one (the button stays disabled otherwise).
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!actionEnabled) return;
    const base = form.getValues("name");
    if (method === "save") void saveAs(base);
    else void form.handleSubmit((v) => upload(v.name))();
  };

  return (
    <Modal
      open
      onOpenChange={(open) => !open && tryClose()}
      closeButton={false}
      title={success ? "Save Complete" : "Save Cropped Image"}
      description={success ? "Your cropped image has been saved successfully" : "Choose how to save your cropped image"}
    >
      {success ? (
        <>
          <figure className="preview">
            <img src={image} alt="Cropped image" />
            <figcaption className="saved-mark">✓ Successfully Saved</figcaption>
          </figure>
          <div className="message success" data-testid="crop-message">
            {success.message}
          </div>
          {success.upload && (
            <div className="upload-details">
              <div className="details-title">Upload Details:</div>
              <div>Filename: {success.upload.fileName}</div>
              {success.upload.path && <div>Saved to: {success.upload.path}</div>}
              {success.upload.sizeKb !== undefined && <div>File size: {success.upload.sizeKb} KB</div>}
            </div>
          )}
          <div className="dialog-actions">
            <button type="button" className="primary" onClick={onClose}>
              Done
            </button>
          </div>
        </>
      ) : (
        <form onSubmit={submit} noValidate>
          <figure className="preview">
            <img src={image} alt="Preview of cropped image" />
            <figcaption className="muted">Preview of cropped image</figcaption>
          </figure>
          {method === null ? (
            <div className="methods">
              <div className="methods-title">Choose Save Method</div>
              <button
                type="button"
                className="method"
                data-testid="method-save"
                disabled={!pickerAvailable}
                onClick={() => setMethod("save")}
              >
                <span className="method-name">Save As... (Choose Location)</span>
                <span className="muted">Choose exactly where to save the file on your computer</span>
                {!pickerAvailable && (
                  <>
                    <span className="not-available">Not Available</span>
                    <span className="notice">
                      Choosing a save location needs a newer browser engine than this window has.
                    </span>
                  </>
                )}
              </button>
              <button type="button" className="method" data-testid="method-upload" onClick={() => setMethod("upload")}>
                <span className="method-name">Upload to Server</span>
                <span className="muted">Save the image to the server with a custom filename</span>
              </button>
            </div>
          ) : (
            <div className="method-form">
              <label className="field">
                <span>{method === "upload" ? "Enter Filename" : "Filename"}</span>
                <span className="file-name">
                  <input
                    aria-label="File name"
                    placeholder="Enter filename (without extension)"
                    disabled={running}
                    {...form.register("name")}
                  />
                  <span className="ext">.png</span>
                </span>
              </label>
              {problem && <div className="message error">{problem}</div>}
              {method === "save" ? (
                <div className="ready">
                  <div className="ready-title">Ready to Save</div>
                  <div className="muted">You'll choose the save location</div>
                  <div>A file picker dialog will open for you to choose where to save "{fileName}"</div>
                </div>
              ) : (
                <div className="muted hint">
                  The image is sent to your image library on the server through Scoutlet's upload service.
                </div>
              )}
            </div>
          )}
          {error && (
            <div className="message error" data-testid="crop-message">
              {error}
            </div>
          )}
          <div className="dialog-actions">
            <button type="button" disabled={running} onClick={tryClose}>
              Cancel
            </button>
            {method !== null && (
              <>
                <button
                  type="button"
                  disabled={running}
                  onClick={() => {
                    setMethod(null);
                    setError(null);
                  }}
                >
                  Back
                </button>
                <button type="submit" className="primary" data-testid="crop-action" disabled={!actionEnabled}>
                  {method === "save" ? (running ? "Saving..." : "Save As...") : running ? "Uploading..." : "Upload to Server"}
                </button>
              </>
            )}
          </div>
        </form>
      )}
    </Modal>
  );
}
