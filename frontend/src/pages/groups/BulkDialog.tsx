// The progress dialog of a group start or stop on the group page. It stays
// until the operation's final event (or a failure that ends the operation
// without one); only then may it be closed.
import { Dialog as D } from "radix-ui";
import { failedLineCount, isErrorLine, percentText } from "./logic";
import { ProgressBar } from "./parts";

export interface BulkState {
  operation: "start" | "stop";
  lines: string[];
  progress: number;
  done: boolean;
}

export function BulkDialog(props: { state: BulkState | null; onClose: () => void }) {
  const s = props.state;
  const errors = s ? failedLineCount(s.lines) : 0;
  return (
    <D.Root
      open={s !== null}
      onOpenChange={(open) => {
        if (!open && s?.done) props.onClose();
      }}
    >
      <D.Portal>
        <D.Overlay className="dialog-overlay" />
        <D.Content className="dialog dialog-wide" aria-describedby={undefined}>
          <D.Title className="dialog-title">
            {s?.operation === "stop" ? "Stopping All Devices" : "Starting All Devices"}
          </D.Title>
          {s ? (
            <>
              <ProgressBar percent={s.progress} />
              <p className="bulk-percent">{percentText(s.progress)} Complete</p>
              <h4>
                Operation Logs <span className="muted">({errors} errors)</span>
              </h4>
              <ol className="bulk-lines" aria-label="Operation Logs">
                {s.lines.map((line, i) => (
                  <li key={i} className={isErrorLine(line) ? "bulk-line bulk-error" : "bulk-line"}>
                    {line}
                  </li>
                ))}
              </ol>
              <div className="dialog-actions">
                {s.done ? (
                  <>
                    <span className="muted">Operation completed</span>
                    <button type="button" className="button" onClick={props.onClose}>
                      Close
                    </button>
                  </>
                ) : (
                  <span className="muted">Please wait while the operation completes...</span>
                )}
              </div>
            </>
          ) : null}
        </D.Content>
      </D.Portal>
    </D.Root>
  );
}
