import { useCallback, useEffect, useRef, useState } from "react";
import { EmulatorDeviceService, EmulatorPortScannerService, OCRService } from "@generated/bridge";
import { CropDialog } from "./CropDialog";
import { cropImage } from "./crop";
import { copyText } from "./clipboard";
import { OcrPanel, PathsPanel, PointsPanel } from "./Panels";
import { ScreenshotArea, type Finished } from "./ScreenshotArea";
import {
  connectAndVerify,
  connectEnabled,
  FALLBACK_LANGUAGES,
  footerLeft,
  footerRight,
  itemColor,
  portsToList,
  portToUse,
  reasonOf,
  sanitizePort,
  type Emulator,
  type Point,
  type Rect,
  type SwipePath,
} from "./logic";

export type Mode = "point" | "rectangle" | "swipe" | "crop" | null;
export type PanelKind = "points" | "paths" | "ocr" | null;

export interface OcrResult {
  text: string;
  success: boolean;
  error?: string;
  language: string;
  region?: unknown;
}

const TOOL_HINTS: Record<string, string> = {
  point: "Click anywhere on the screenshot to select points",
  rectangle: "Draw a rectangle around text for OCR analysis",
  swipe: "Click and drag to create swipe gestures",
  crop: "Select an area to crop and save as image",
  none: "Select a tool to begin drawing on the screenshot",
};

const TOOLS: { mode: Exclude<Mode, null>; label: string; key: string }[] = [
  { mode: "point", label: "Points", key: "P" },
  { mode: "rectangle", label: "OCR", key: "R" },
  { mode: "swipe", label: "Swipe", key: "S" },
  { mode: "crop", label: "Crop", key: "C" },
];

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Keys typed into a text field are the field's, never a tool's.
function typingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}

export function MainScreen() {
  // connection
  const [isConnected, setIsConnected] = useState(false);
  const [isConnecting, setIsConnecting] = useState(false);
  const [selectedPort, setSelectedPort] = useState<number | null>(null);
  const [availablePorts, setAvailablePorts] = useState<Emulator[]>([]);
  const [isScanning, setIsScanning] = useState(false);
  // drawing
  const [mode, setModeState] = useState<Mode>(null);
  const [points, setPoints] = useState<Point[]>([]);
  const [paths, setPaths] = useState<SwipePath[]>([]);
  const [rectangles, setRectangles] = useState<Rect[]>([]);
  const [currentScreenshot, setCurrentScreenshot] = useState<string | null>(null);
  // ui
  const [activePanel, setActivePanel] = useState<PanelKind>(null);
  const [isPanelVisible, setIsPanelVisible] = useState(false);
  const [shownPanel, setShownPanel] = useState<PanelKind>(null);
  const [isLoading, setIsLoading] = useState(false);
  const [statusMessage, setStatusMessage] = useState("Ready to connect");
  // besides
  const [portField, setPortField] = useState("");
  const [chosenPort, setChosenPort] = useState("");
  const [listOpen, setListOpen] = useState(false);
  const [pointer, setPointer] = useState<{ x: number; y: number } | null>(null);
  const [crop, setCrop] = useState<{ open: boolean; image: string | null }>({ open: false, image: null });
  const [copied, setCopied] = useState(false);
  // text recognition
  const [languages, setLanguages] = useState<string[] | null>(null);
  const [language, setLanguage] = useState("eng");
  const [filter, setFilter] = useState("NONE");
  const [ocrResult, setOcrResult] = useState<OcrResult | null>(null);
  const [ocrRunning, setOcrRunning] = useState(false);
  const languagesAsked = useRef(false);

  const latest = useRef({ points, paths, rectangles, currentScreenshot, mode });
  latest.current = { points, paths, rectangles, currentScreenshot, mode };

  // The panel's content stays while it slides away, then goes.
  useEffect(() => {
    if (isPanelVisible) {
      setShownPanel(activePanel);
      return;
    }
    const t = setTimeout(() => setShownPanel(null), 300);
    return () => clearTimeout(t);
  }, [isPanelVisible, activePanel]);

  const openPanel = (kind: PanelKind) => {
    setActivePanel(kind);
    setIsPanelVisible(true);
  };
  const closePanel = () => {
    setActivePanel(null);
    setIsPanelVisible(false);
  };

  const setMode = useCallback((next: Mode) => {
    setModeState(next);
    setActivePanel(null);
    setIsPanelVisible(false);
    setStatusMessage(TOOL_HINTS[next ?? "none"]!);
  }, []);
  const toggleMode = useCallback(
    (m: Exclude<Mode, null>) => setMode(latest.current.mode === m ? null : m),
    [setMode],
  );

  // ---- scan ----
  const scan = useCallback(async () => {
    setIsScanning(true);
    setIsLoading(true);
    setStatusMessage("Scanning for emulators...");
    try {
      await EmulatorPortScannerService.ScanPorts();
      const list = portsToList(await EmulatorPortScannerService.GetPorts());
      setAvailablePorts(list);
      setStatusMessage(`Found ${list.length} emulators`);
    } catch {
      setAvailablePorts([]);
      setStatusMessage("Failed to scan for emulators");
    } finally {
      setIsScanning(false);
      setIsLoading(false);
    }
  }, []);

  useEffect(() => {
    const t = setTimeout(() => void scan(), 500);
    return () => clearTimeout(t);
  }, [scan]);

  // ---- capture ----
  const capture = useCallback(async () => {
    let connected = false;
    try {
      connected = await EmulatorDeviceService.IsConnected();
    } catch {
      connected = false;
    }
    if (!connected) {
      setStatusMessage("Device not connected. Please connect first.");
      return;
    }
    setIsLoading(true);
    setStatusMessage("Capturing screenshot...");
    try {
      const base64 = await EmulatorDeviceService.CaptureImage();
      setCurrentScreenshot(`data:image/png;base64,${base64}`);
      setStatusMessage("Screenshot captured successfully");
    } catch (error) {
      setStatusMessage(`Failed to capture screenshot: ${reasonOf(error, "Unknown error")}`);
    } finally {
      setIsLoading(false);
    }
  }, []);

  // ---- connect / disconnect ----
  const port = portToUse(portField, chosenPort);
  const connectOrDisconnect = async () => {
    if (port === null && !isConnected) return;
    setIsConnecting(true);
    setIsLoading(true);
    let connected = false;
    try {
      connected = await EmulatorDeviceService.IsConnected();
    } catch {
      connected = false;
    }
    if (connected) {
      setStatusMessage("Disconnecting...");
      try {
        await EmulatorDeviceService.Disconnect();
      } catch {
        // The link is dropped on our side whatever the program answers.
      }
      setIsConnected(false);
      setSelectedPort(null);
      setCurrentScreenshot(null);
      setModeState(null);
      setPoints([]);
      setPaths([]);
      setRectangles([]);
      closePanel();
      setStatusMessage("Disconnected from device");
      setIsConnecting(false);
      setIsLoading(false);
      return;
    }
    if (port === null) {
      setIsConnecting(false);
      setIsLoading(false);
      return;
    }
    setStatusMessage(`Connecting to port ${port}...`);
    try {
      const used = await connectAndVerify(
        {
          connect: (p) => EmulatorDeviceService.Connect(p),
          isConnected: () => EmulatorDeviceService.IsConnected(),
          connectedPort: () => EmulatorDeviceService.GetConnectedPort(),
          sleep,
        },
        port,
      );
      setIsConnected(true);
      setSelectedPort(used);
      setStatusMessage(`Connected to emulator on port ${used}`);
      setTimeout(() => void capture(), 1000);
    } catch (error) {
      setIsConnected(false);
      setSelectedPort(null);
      setStatusMessage(`Connection failed: ${reasonOf(error, "Unknown error")}`);
    } finally {
      setIsConnecting(false);
      setIsLoading(false);
    }
  };

  // ---- keys ----
  const keys = useRef({ toggleMode, setMode, capture });
  keys.current = { toggleMode, setMode, capture };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "F5") {
        // The capture, never the browser's reload.
        e.preventDefault();
        void keys.current.capture();
        return;
      }
      if (typingTarget(e.target) || e.ctrlKey || e.metaKey || e.altKey) return;
      const k = e.key.toLowerCase();
      if (e.key === "Escape") keys.current.setMode(null);
      else if (k === "p") keys.current.toggleMode("point");
      else if (k === "r") keys.current.toggleMode("rectangle");
      else if (k === "s") keys.current.toggleMode("swipe");
      else if (k === "c") keys.current.toggleMode("crop");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // ---- drawing results ----
  const onFinished = async (f: Finished) => {
    if (f.kind === "point") {
      const index = latest.current.points.length + 1;
      const p: Point = { id: Date.now(), x: f.x, y: f.y, color: itemColor(index), index };
      setPoints((ps) => [...ps, p]);
      setStatusMessage(`Point #${index} selected at (${f.x}, ${f.y})`);
      openPanel("points");
    } else if (f.kind === "swipe") {
      const index = latest.current.paths.length + 1;
      const p: SwipePath = { id: Date.now(), ...f.path, color: itemColor(index), index };
      setPaths((ps) => [...ps, p]);
      setStatusMessage(
        `Swipe path #${index} created: (${p.startX}, ${p.startY}) → (${p.endX}, ${p.endY}) | Distance: ${Math.round(f.distance)}px`,
      );
      openPanel("paths");
    } else {
      const r: Rect = { id: Date.now(), ...f.rect };
      setRectangles((rs) => [...rs, r]);
      const where = `(${r.x}, ${r.y}) → (${r.x + r.width}, ${r.y + r.height}) | Size: ${r.width}×${r.height}px`;
      if (latest.current.mode === "rectangle") {
        setStatusMessage(`OCR area selected: ${where}`);
        openPanel("ocr");
      } else {
        setStatusMessage(`Cropping area: ${where}`);
        setIsLoading(true);
        try {
          const image = await cropImage(latest.current.currentScreenshot, r);
          setStatusMessage(`Area cropped successfully: ${r.width}×${r.height}px`);
          setCrop({ open: true, image });
        } catch (error) {
          setStatusMessage(`Failed to crop image: ${reasonOf(error, "Unknown error")}`);
        } finally {
          setIsLoading(false);
        }
      }
    }
  };

  // ---- text recognition ----
  useEffect(() => {
    if (activePanel !== "ocr" || languagesAsked.current) return;
    languagesAsked.current = true;
    OCRService.GetAvailableLanguages().then(
      (codes) => setLanguages(Array.isArray(codes) ? codes : FALLBACK_LANGUAGES),
      () => setLanguages(FALLBACK_LANGUAGES),
    );
  }, [activePanel]);

  useEffect(() => {
    if (activePanel !== "ocr") return;
    const rect = rectangles[rectangles.length - 1];
    if (!rect) return;
    setOcrResult(null);
    const own = (error: string): OcrResult => ({
      text: "",
      success: false,
      error,
      language,
      region: { x: rect.x, y: rect.y, width: rect.width, height: rect.height },
    });
    const shot = latest.current.currentScreenshot;
    if (!shot) {
      setOcrResult(own("Original image data not available"));
      return;
    }
    setOcrRunning(true);
    OCRService.ProcessOCR({
      imageData: shot,
      language,
      filter,
      x: rect.x,
      y: rect.y,
      width: rect.width,
      height: rect.height,
    }).then(
      (answer) => setOcrResult(answer as OcrResult),
      (error) => setOcrResult(own(reasonOf(error, "Unknown error occurred"))),
    ).finally(() => setOcrRunning(false));
  }, [rectangles, language, filter, activePanel]);

  // ---- copying ----
  const copy = (text: string) => {
    void copyText(text).then((ok) => {
      if (!ok) return;
      setCopied(true);
      setTimeout(() => setCopied(false), 2000);
    });
  };

  // ---- crop dialog ----
  const closeCrop = () => {
    setCrop({ open: false, image: null });
    setRectangles([]);
    setModeState(null);
    closePanel();
    setStatusMessage("Crop operation completed");
  };

  const clearCanvas = () => {
    const n = points.length + paths.length + rectangles.length;
    setPoints([]);
    setPaths([]);
    setRectangles([]);
    closePanel();
    setStatusMessage(`Canvas cleared (removed ${n} elements)`);
  };

  // ---- the device row ----
  const chosen = availablePorts.find((e) => String(e.port) === chosenPort);
  const deviceLabel = isScanning
    ? "Scanning devices..."
    : chosen
      ? `${chosen.emulator} (Port ${chosen.port})`
      : availablePorts.length === 0
        ? "No devices found"
        : "Select device";
  const rowLocked = isConnected || isScanning;
  const busy = isConnecting || isScanning || isLoading;

  const footer = footerLeft({
    isLoading,
    pointer,
    hasScreenshot: currentScreenshot !== null,
    points,
    paths,
    rectangles,
    statusMessage,
  });
  const counts = footerRight(points.length, paths.length, rectangles.length);
  const lastRect = rectangles[rectangles.length - 1] ?? null;

  return (
    <div className="main">
      <header className="header">
        <div className="brand">
          <img className="logo" src="/logo.svg" alt="Tallowmere logo" />
          <div>
            <div className="brand-name">Tallowmere</div>
            <div className="brand-subtitle">Pictoria</div>
          </div>
        </div>
        <div className="device-row">
          <span className="row-label">Device:</span>
          <div className="device-list">
            <button
              type="button"
              className="device-button"
              data-testid="device-list"
              disabled={rowLocked}
              onClick={() => setListOpen((o) => !o)}
            >
              {deviceLabel}
            </button>
            {listOpen && !rowLocked && (
              <ul className="device-menu" role="listbox" data-testid="device-menu">
                {availablePorts.length === 0 ? (
                  <li className="device-empty">No devices available</li>
                ) : (
                  availablePorts.map((e) => (
                    <li key={e.port}>
                      <button
                        type="button"
                        role="option"
                        aria-selected={String(e.port) === chosenPort}
                        onClick={() => {
                          setChosenPort(String(e.port));
                          setPortField("");
                          setListOpen(false);
                        }}
                      >
                        <span className="device-type">{e.emulator}</span>
                        <span className="device-port">Port {e.port}</span>
                      </button>
                    </li>
                  ))
                )}
              </ul>
            )}
          </div>
          <span className="row-or">or</span>
          <input
            className="port-field"
            aria-label="Port"
            placeholder="Port"
            value={portField}
            maxLength={5}
            disabled={rowLocked}
            onChange={(e) => {
              const v = sanitizePort(e.target.value);
              setPortField(v);
              if (v !== "") setChosenPort("");
            }}
          />
          <button
            type="button"
            className="icon-button"
            title="Rescan for emulators"
            aria-label="Rescan"
            disabled={isScanning}
            onClick={() => void scan()}
          >
            ⟳
          </button>
          <button
            type="button"
            className={isConnected ? "connect connected" : "connect"}
            disabled={!connectEnabled(isConnected, isConnecting, port)}
            onClick={() => void connectOrDisconnect()}
          >
            {isConnecting ? "Connecting" : isConnected ? "Disconnect" : "Connect"}
          </button>
          <span
            className={isConnected ? "link-icon on" : "link-icon"}
            title={isConnected && selectedPort !== null ? `Connected on port ${selectedPort}` : "Not connected"}
            data-testid="link-icon"
          />
        </div>
      </header>

      <div className="tool-row">
        <button
          type="button"
          className="capture"
          disabled={!isConnected || isLoading}
          onClick={() => void capture()}
        >
          Capture Screenshot <kbd>F5</kbd>
        </button>
        <span className="row-label">Drawing Tools:</span>
        {TOOLS.map((t) => (
          <button
            key={t.mode}
            type="button"
            className={mode === t.mode ? "tool active" : "tool"}
            aria-pressed={mode === t.mode}
            disabled={isLoading}
            onClick={() => toggleMode(t.mode)}
          >
            {t.label} <kbd>{t.key}</kbd>
          </button>
        ))}
        <button type="button" className="tool clear" disabled={isLoading} onClick={clearCanvas}>
          Clear Canvas
        </button>
      </div>
      <div className={busy ? "busy-bar on" : "busy-bar"} />

      <div className="workspace">
        <ScreenshotArea
          screenshot={currentScreenshot}
          mode={mode}
          points={points}
          paths={paths}
          rectangles={rectangles}
          onPointer={setPointer}
          onFinished={(f) => void onFinished(f)}
        />
        {activePanel !== null && (
          <button
            type="button"
            className="panel-toggle"
            aria-label="Toggle panel"
            onClick={() => setIsPanelVisible((v) => !v)}
          >
            {isPanelVisible ? "»" : "«"}
          </button>
        )}
        <aside className={isPanelVisible ? "side-panel open" : "side-panel"} data-testid="side-panel">
          {shownPanel !== null && (
            <button type="button" className="panel-close" aria-label="Close panel" onClick={() => setIsPanelVisible(false)}>
              ×
            </button>
          )}
          {shownPanel === "points" && <PointsPanel points={points} onCopy={copy} />}
          {shownPanel === "paths" && <PathsPanel paths={paths} onCopy={copy} />}
          {shownPanel === "ocr" && (
            <OcrPanel
              rect={lastRect}
              languages={languages ?? [language]}
              language={language}
              filter={filter}
              running={ocrRunning}
              result={ocrResult}
              onLanguage={setLanguage}
              onFilter={setFilter}
              onCopy={copy}
            />
          )}
          {copied && <div className="copied">Copied to clipboard!</div>}
        </aside>
      </div>

      <footer className="footer" data-status={statusMessage}>
        <div className="footer-left" data-testid="footer-left">
          {footer.map((f) => (
            <span key={f}>{f}</span>
          ))}
        </div>
        <div className="footer-right">
          {counts.map((c) => (
            <span key={c}>{c}</span>
          ))}
        </div>
      </footer>

      {crop.open && crop.image && (
        <CropDialog
          image={crop.image}
          onClose={closeCrop}
          onSaved={(fileName) => setStatusMessage(`Image saved successfully as "${fileName}"`)}
        />
      )}
    </div>
  );
}
