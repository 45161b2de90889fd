// The update dialog: offers the new version, then fetches the updater when
// it is out of date, downloads the program and starts the updater, showing
// the program's progress and status events meanwhile.
import { useEffect, useRef, useState } from "react";
import Markdown from "react-markdown";
import type { DownloadProgress } from "@/api/models";
import { errorText, UpdaterService } from "@/api/services";
import { EventsOff, EventsOn } from "@/bridge";
import { useStore } from "@/lib/store";
import { explainUpdateError } from "@/lib/updateErrors";
import { Modal } from "@/ui/primitives";
import { notify } from "@/ui/toast";
import { hideUpdateDialog, updateOfferStore } from "./updateStore";

export type DialogState = "idle" | "checking" | "downloading_updater" | "downloading_app" | "complete" | "error";

const TITLES: Record<DialogState, string> = {
  idle: "New Update Available",
  checking: "Checking Updater",
  downloading_updater: "Downloading Updater",
  downloading_app: "Downloading Update",
  complete: "Update Complete",
  error: "Update Failed",
};

const PROGRESS_TEXT: Partial<Record<DialogState, string>> = {
  checking: "Verifying update components...",
  downloading_updater: "Downloading updater component...",
  downloading_app: "Downloading application update...",
};

export const MANUAL_RESTART_DELAY_MS = 3000;

// Step failure: the step's own text, with the detail the program sent
// through "updater:error" (its result records carry none).
class StepError extends Error {}

export function UpdateDialog() {
  const { open, offer } = useStore(updateOfferStore);
  const [state, setState] = useState<DialogState>("idle");
  const [percent, setPercent] = useState<number | null>(0);
  const [downloaded, setDownloaded] = useState("0 KB");
  const [total, setTotal] = useState("0 KB");
  const [error, setError] = useState("");
  const [started, setStarted] = useState(false);
  const [notesShown, setNotesShown] = useState(false);
  const lastProgramError = useRef("");
  const busy = useRef(false);

  // A new offer starts from the beginning.
  useEffect(() => {
    if (!offer) return;
    setState("idle");
    setPercent(0);
    setDownloaded("0 KB");
    setTotal("0 KB");
    setError("");
    setStarted(false);
    setNotesShown(false);
  }, [offer]);

  useEffect(() => {
    if (!open) return;
    let live = true;
    UpdaterService.GetStatus().then(
      (status) => {
        if (!live) return;
        switch (status) {
          case "checking":
            setState("checking");
            setPercent(null);
            setStarted(true);
            break;
          case "downloading":
            setState("downloading_app");
            setStarted(true);
            break;
          case "installing":
            setState("downloading_app");
            setPercent(95);
            setStarted(true);
            break;
          case "complete":
            setState("complete");
            setPercent(100);
            break;
          case "error":
            setState("error");
            break;
        }
      },
      (e: unknown) => console.error("GetStatus:", errorText(e)),
    );
    EventsOn("downloader:progress", (payload) => {
      const p = payload as Partial<DownloadProgress> | null;
      if (!p) return;
      setState(p.type === "updater" ? "downloading_updater" : "downloading_app");
      if (typeof p.percentage === "number") setPercent(p.percentage);
      if (typeof p.downloadedSize === "string") setDownloaded(p.downloadedSize);
      if (typeof p.totalSize === "string") setTotal(p.totalSize);
    });
    EventsOn("updater:status", (payload) => {
      switch (payload) {
        case "checking":
          setState("checking");
          break;
        case "installing":
          setPercent(95);
          break;
        case "complete":
          setState("complete");
          setPercent(100);
          break;
        case "error":
          setState("error");
          break;
      }
    });
    const offError = EventsOn("updater:error", (payload) => {
      const text = typeof payload === "string" ? payload : "";
      lastProgramError.current = text;
      setState("error");
      setError(text);
    });
    return () => {
      live = false;
      EventsOff("downloader:progress", "updater:status");
      // "updater:error" also carries the window-wide notice: remove only ours.
      offError();
    };
  }, [open]);

  if (!offer) return null;

  const fail = (step: string, result?: unknown) => {
    if (result !== undefined && result !== null) {
      const detail = lastProgramError.current;
      throw new StepError(detail ? `${step}${detail}` : step);
    }
  };

  async function updateNow() {
    if (!offer || busy.current) return;
    busy.current = true;
    setStarted(true);
    setError("");
    lastProgramError.current = "";
    try {
      setState("checking");
      setPercent(5);
      if (!offer.updater) throw new StepError("Updater version information is missing");
      let info;
      try {
        info = await UpdaterService.CheckIfUpdaterRedownloadRequired(offer.updater.version);
      } catch (e) {
        throw new StepError(`Updater check failed: ${errorText(e)}`);
      }
      fail("Updater check failed: ", info.Error);
      if (info.UpdateRequired) {
        setState("downloading_updater");
        setPercent(10);
        let fetched;
        try {
          fetched = await UpdaterService.DownloadUpdater(offer.updater.download_url);
        } catch (e) {
          throw new StepError(`Failed to download updater: ${errorText(e)}`);
        }
        fail("Failed to download updater: ", fetched.Error);
        if (!fetched.Downloaded) throw new StepError("Updater download failed without specific error");
      } else {
        setPercent(30);
      }
      setState("downloading_app");
      setPercent(40);
      let app;
      try {
        app = await UpdaterService.DownloadApp(offer.downloadUrl, offer.newVersion);
      } catch (e) {
        throw new StepError(`Failed to download application update: ${errorText(e)}`);
      }
      fail("Failed to download application update: ", app.Error);
      if (!app.Downloaded) throw new StepError("Application download failed without specific error");
      setPercent(95);
      let start;
      try {
        start = await UpdaterService.StartUpdater(app.FilePath);
      } catch (e) {
        throw new StepError(`Failed to start updater: ${errorText(e)}`);
      }
      fail("Failed to start updater: ", start.Error);
      setState("complete");
      setPercent(100);
      notify.success("Update downloaded successfully. The application will restart shortly.");
      if (start.RequiresManualRestart) {
        setTimeout(() => notify.info("Please restart the application to complete the update."), MANUAL_RESTART_DELAY_MS);
      }
    } catch (e) {
      const text = errorText(e);
      setState("error");
      setError(text);
      notify.error(`Update failed: ${text || "Unknown error"}`);
    } finally {
      busy.current = false;
    }
  }

  const explained = explainUpdateError(error);
  const inProgress = state === "checking" || state === "downloading_updater" || state === "downloading_app";

  return (
    <Modal open={open} onOpenChange={(o) => (o ? undefined : hideUpdateDialog())} title={TITLES[state]} wide>
      <div className="update-body" data-state={state}>
        {state === "idle" ? (
          <>
            <p>A new version of the application is available.</p>
            <p>Current: v{offer.currentVersion}</p>
            <p>New: v{offer.newVersion}</p>
            <button type="button" className="link-button" onClick={() => setNotesShown((s) => !s)}>
              {notesShown ? "Hide release notes" : "Show release notes"}
            </button>
            {notesShown ? (
              <div className="release-notes">
                <h4>App Update</h4>
                <div className="markdown">
                  {offer.releaseNotes ? (
                    <Markdown skipHtml>{offer.releaseNotes}</Markdown>
                  ) : (
                    <p>This update includes bug fixes and performance improvements.</p>
                  )}
                </div>
                {offer.updater?.release_notes ? (
                  <>
                    <h4>Updater</h4>
                    <div className="markdown">
                      <Markdown skipHtml>{offer.updater.release_notes}</Markdown>
                    </div>
                  </>
                ) : null}
              </div>
            ) : null}
          </>
        ) : null}
        {inProgress ? (
          <>
            <p>{PROGRESS_TEXT[state] ?? "Processing update..."}</p>
            <ProgressBar percent={state === "checking" ? null : percent} />
            <p className="progress-sizes">
              <span>{downloaded}</span>
              <span>{state === "checking" || percent === null ? "" : `${percent.toFixed(1)}%`}</span>
              <span>{total}</span>
            </p>
            <p className="muted">Please do not close the application during this process.</p>
          </>
        ) : null}
        {state === "complete" ? (
          <>
            <p>Update has been downloaded successfully. The application will restart shortly to apply the update.</p>
            <p>Version {offer.newVersion} will be installed after restart.</p>
          </>
        ) : null}
        {state === "error" ? (
          <div className="update-error" role="alert">
            <p>{explained.summary}</p>
            {explained.advice ? <p className="muted">{explained.advice}</p> : null}
          </div>
        ) : null}
      </div>
      <div className="dialog-actions">
        {state === "error" ? (
          <>
            <button type="button" className="button secondary" onClick={hideUpdateDialog}>
              Close
            </button>
            <button type="button" className="button" onClick={() => void updateNow()}>
              Try Again
            </button>
          </>
        ) : state === "complete" ? (
          <button type="button" className="button" onClick={hideUpdateDialog}>
            Close
          </button>
        ) : (
          <>
            <button type="button" className="button secondary" onClick={hideUpdateDialog}>
              {started ? "Minimize" : "Not Now"}
            </button>
            <button type="button" className="button" disabled={inProgress} onClick={() => void updateNow()}>
              Update Now
            </button>
          </>
        )}
      </div>
    </Modal>
  );
}

function ProgressBar({ percent }: { percent: number | null }) {
  const width = percent === null ? undefined : Math.max(0, Math.min(100, percent));
  return (
    <div
      className={width === undefined ? "progress progress-indeterminate" : "progress"}
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={width}
    >
      <div className="progress-fill" style={width === undefined ? undefined : { width: `${width}%` }} />
    </div>
  );
}
