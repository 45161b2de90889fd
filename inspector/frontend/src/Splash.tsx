import { useEffect, useRef, useState } from "react";

export const SPLASH_STEPS = [
  { id: "init", label: "Initializing Pictoria", description: "Starting visual automation tools", ms: 800 },
  { id: "ui", label: "Loading Canvas", description: "Preparing drawing workspace", ms: 600 },
  { id: "tools", label: "Setup Tools", description: "Configuring automation utilities", ms: 700 },
  { id: "adb", label: "Device Interface", description: "Establishing connections", ms: 900 },
  { id: "ocr", label: "OCR Engine", description: "Loading text recognition", ms: 800 },
  { id: "complete", label: "Ready", description: "Pictoria initialized", ms: 600 },
] as const;
const TOTAL_MS = SPLASH_STEPS.reduce((sum, s) => sum + s.ms, 0);
const TICK_MS = 50;

// The step under way after `elapsed` ms of the schedule, and how many are done.
export function splashProgress(elapsed: number): { current: number; done: number; percent: number } {
  const percent = Math.min(100, Math.floor((elapsed / TOTAL_MS) * 100));
  if (elapsed >= TOTAL_MS) return { current: SPLASH_STEPS.length - 1, done: SPLASH_STEPS.length, percent: 100 };
  let start = 0;
  for (let i = 0; i < SPLASH_STEPS.length; i++) {
    const end = start + SPLASH_STEPS[i]!.ms;
    if (elapsed < end) return { current: i, done: i, percent };
    start = end;
  }
  return { current: SPLASH_STEPS.length - 1, done: SPLASH_STEPS.length, percent: 100 };
}

// Shown first for a fixed time, whatever the program does meanwhile.
export function Splash({ onDone }: { onDone: () => void }) {
  const [elapsed, setElapsed] = useState(0);
  const done = useRef(onDone);
  done.current = onDone;

  useEffect(() => {
    let cancelled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let frame = 0;
    let at = 0;
    const tick = () => {
      frame = requestAnimationFrame(() => {
        timer = setTimeout(() => {
          if (cancelled) return;
          at = Math.min(TOTAL_MS, at + TICK_MS);
          setElapsed(at);
          if (at >= TOTAL_MS) {
            timer = setTimeout(() => !cancelled && done.current(), 800);
          } else {
            tick();
          }
        }, TICK_MS);
      });
    };
    tick();
    return () => {
      cancelled = true;
      cancelAnimationFrame(frame);
      if (timer) clearTimeout(timer);
    };
  }, []);

  const { current, done: doneSteps, percent } = splashProgress(elapsed);
  const step = SPLASH_STEPS[current]!;
  return (
    <div className="splash" data-testid="splash">
      <div className="splash-card">
        <img className="splash-logo" src="/logo.svg" alt="" />
        <h1 className="splash-name">Pictoria</h1>
        <p className="splash-subtitle">Visual automation toolkit for Android emulators</p>
        <div className="badges">
          {["Point", "OCR", "Swipe", "Crop"].map((b) => (
            <span key={b} className="badge">
              {b}
            </span>
          ))}
        </div>
        <div className="splash-step">
          <div className="splash-step-label">{step.label}</div>
          <div className="splash-step-description">{step.description}</div>
        </div>
        <div className="progress">
          <div className="progress-bar" style={{ width: `${percent}%` }} />
        </div>
        <div className="splash-percent">{percent}%</div>
        <div className="markers">
          {SPLASH_STEPS.map((s, i) => (
            <span key={s.id} className={i < doneSteps ? "marker done" : i === current ? "marker current" : "marker"}>
              {i < doneSteps ? "✓ " : ""}
              {s.label.split(" ")[0]}
            </span>
          ))}
        </div>
        <div className="features">
          {["Capture", "Points", "OCR", "Export"].map((f) => (
            <span key={f} className="feature">
              {f}
            </span>
          ))}
        </div>
        <div className="chips">
          {["Online", "Ready", "Pictoria"].map((c) => (
            <span key={c} className="chip">
              {c}
            </span>
          ))}
        </div>
        <div className="splash-footer">Part of Tallowmere • v2.0.0</div>
      </div>
    </div>
  );
}
