import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from "react";
import type { Mode } from "./MainScreen";
import {
  distance,
  fitScale,
  rectFromCorners,
  screenToImage,
  swipeAccepted,
  trailTakes,
  type Point,
  type Rect,
  type SwipePath,
} from "./logic";

export type Finished =
  | { kind: "point"; x: number; y: number }
  | { kind: "swipe"; path: Omit<SwipePath, "id" | "color" | "index">; distance: number }
  | { kind: "rect"; rect: Omit<Rect, "id"> };

interface Props {
  screenshot: string | null;
  mode: Mode;
  points: Point[];
  paths: SwipePath[];
  rectangles: Rect[];
  onPointer: (p: { x: number; y: number } | null) => void;
  onFinished: (f: Finished) => void;
}

interface XY {
  x: number;
  y: number;
}

export function ScreenshotArea({ screenshot, mode, points, paths, rectangles, onPointer, onFinished }: Props) {
  const areaRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [area, setArea] = useState({ width: 0, height: 0 });
  // The loaded picture's size, for the picture it was read from.
  const [loaded, setLoaded] = useState<{ src: string; width: number; height: number } | null>(null);
  const natural = loaded && loaded.src === screenshot ? loaded : null;
  const loadingImage = screenshot !== null && natural === null;
  // The gesture under way, in shown-picture pixels.
  const [start, setStart] = useState<XY | null>(null);
  const [current, setCurrent] = useState<XY | null>(null);
  const [trail, setTrail] = useState<XY[]>([]);

  useLayoutEffect(() => {
    const el = areaRef.current;
    if (!el) return;
    const measure = () => setArea({ width: el.clientWidth, height: el.clientHeight });
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  const scale = natural ? fitScale(area.width, area.height, natural.width, natural.height) : 1;
  const shown = natural ? { width: natural.width * scale, height: natural.height * scale } : null;
  const offset = shown ? { x: (area.width - shown.width) / 2, y: (area.height - shown.height) / 2 } : { x: 0, y: 0 };

  // Relative to the shown picture; null outside it.
  const onPicture = (e: MouseEvent): XY | null => {
    const el = areaRef.current;
    if (!el || !shown) return null;
    const box = el.getBoundingClientRect();
    const x = e.clientX - box.left - offset.x;
    const y = e.clientY - box.top - offset.y;
    if (x < 0 || y < 0 || x > shown.width || y > shown.height) return null;
    return { x, y };
  };
  const toImage = (p: XY) => screenToImage(p.x, p.y, shown!.width, shown!.height, natural!.width, natural!.height);

  const onDown = (e: MouseEvent) => {
    if (e.button !== 0 || !mode) return;
    const p = onPicture(e);
    if (!p) return;
    e.preventDefault();
    if (mode === "point") {
      const at = toImage(p);
      onFinished({ kind: "point", x: at.x, y: at.y });
      return;
    }
    setStart(p);
    setCurrent(p);
    setTrail(mode === "swipe" ? [p] : []);
  };

  const onMove = (e: MouseEvent) => {
    const el = areaRef.current;
    if (el && screenshot) {
      const box = el.getBoundingClientRect();
      onPointer({ x: e.clientX - box.left, y: e.clientY - box.top });
    }
    if (!start) return;
    const p = onPicture(e);
    if (!p) return;
    setCurrent(p);
    if (mode === "swipe") {
      setTrail((t) => (t.length === 0 || trailTakes(t[t.length - 1]!, p) ? [...t, p] : t));
    }
  };

  const finish = (e: MouseEvent) => {
    if (!start) return;
    const end = onPicture(e) ?? current ?? start;
    const s = start;
    const t = trail;
    setStart(null);
    setCurrent(null);
    setTrail([]);
    if (!shown || !natural) return;
    if (mode === "swipe") {
      if (t.length < 2) return;
      const a = toImage(t[0]!);
      const b = toImage(t[t.length - 1]!);
      if (!swipeAccepted(a, b)) return;
      onFinished({
        kind: "swipe",
        path: { startX: a.x, startY: a.y, endX: b.x, endY: b.y },
        distance: distance(a.x, a.y, b.x, b.y),
      });
    } else if (mode === "rectangle" || mode === "crop") {
      const r = rectFromCorners(toImage(s), toImage(end));
      if (r) onFinished({ kind: "rect", rect: r });
    }
  };

  // Everything drawn over the picture, in shown pixels.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !shown) return;
    canvas.width = Math.round(shown.width);
    canvas.height = Math.round(shown.height);
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    const k = scale;
    for (const r of rectangles) {
      ctx.save();
      ctx.setLineDash([6, 4]);
      ctx.lineWidth = 2;
      ctx.strokeStyle = mode === "crop" ? "#FFD600" : "#FF3B30";
      if (mode === "rectangle") {
        ctx.fillStyle = "rgba(255, 59, 48, 0.12)";
        ctx.fillRect(r.x * k, r.y * k, r.width * k, r.height * k);
      }
      ctx.strokeRect(r.x * k, r.y * k, r.width * k, r.height * k);
      ctx.restore();
    }
    for (const p of paths) {
      const x1 = p.startX * k,
        y1 = p.startY * k,
        x2 = p.endX * k,
        y2 = p.endY * k;
      ctx.save();
      ctx.strokeStyle = p.color;
      ctx.lineWidth = 4;
      ctx.lineCap = "round";
      ctx.beginPath();
      ctx.moveTo(x1, y1);
      ctx.lineTo(x2, y2);
      ctx.stroke();
      const len = Math.hypot(x2 - x1, y2 - y1);
      if (len > 20) {
        const ax = x1 + (x2 - x1) * 0.8,
          ay = y1 + (y2 - y1) * 0.8;
        const angle = Math.atan2(y2 - y1, x2 - x1);
        ctx.fillStyle = p.color;
        ctx.beginPath();
        ctx.moveTo(ax + 10 * Math.cos(angle), ay + 10 * Math.sin(angle));
        ctx.lineTo(ax + 8 * Math.cos(angle + 2.5), ay + 8 * Math.sin(angle + 2.5));
        ctx.lineTo(ax + 8 * Math.cos(angle - 2.5), ay + 8 * Math.sin(angle - 2.5));
        ctx.closePath();
        ctx.fill();
      }
      for (const [x, y, c] of [
        [x1, y1, "#00C800"],
        [x2, y2, "#C80000"],
      ] as const) {
        ctx.fillStyle = c;
        ctx.beginPath();
        ctx.arc(x, y, 6, 0, Math.PI * 2);
        ctx.fill();
      }
      badge(ctx, (x1 + x2) / 2, (y1 + y2) / 2 - 14, String(p.index), p.color);
      ctx.restore();
    }
    for (const p of points) {
      ctx.save();
      ctx.fillStyle = p.color;
      ctx.strokeStyle = "#FFFFFF";
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(p.x * k, p.y * k, 6, 0, Math.PI * 2);
      ctx.fill();
      ctx.stroke();
      badge(ctx, p.x * k + 12, p.y * k - 12, String(p.index), p.color);
      ctx.restore();
    }
    if (start && current && (mode === "rectangle" || mode === "crop")) {
      ctx.save();
      ctx.setLineDash([4, 4]);
      ctx.strokeStyle = mode === "crop" ? "#FFD600" : "#FF3B30";
      ctx.lineWidth = 2;
      ctx.strokeRect(
        Math.min(start.x, current.x),
        Math.min(start.y, current.y),
        Math.abs(current.x - start.x),
        Math.abs(current.y - start.y),
      );
      ctx.restore();
    }
    if (mode === "swipe" && trail.length > 1) {
      ctx.save();
      ctx.strokeStyle = "rgba(79, 195, 247, 0.9)";
      ctx.lineWidth = 3;
      ctx.beginPath();
      ctx.moveTo(trail[0]!.x, trail[0]!.y);
      for (let i = 1; i < trail.length - 1; i++) {
        const mx = (trail[i]!.x + trail[i + 1]!.x) / 2;
        const my = (trail[i]!.y + trail[i + 1]!.y) / 2;
        ctx.quadraticCurveTo(trail[i]!.x, trail[i]!.y, mx, my);
      }
      ctx.lineTo(trail[trail.length - 1]!.x, trail[trail.length - 1]!.y);
      ctx.stroke();
      ctx.restore();
    }
  });

  const badgeText = mode ? `${mode === "rectangle" ? "OCR" : mode[0]!.toUpperCase() + mode.slice(1)} Mode` : null;

  return (
    <div
      className="screenshot-area"
      ref={areaRef}
      data-testid="screenshot-area"
      onMouseDown={onDown}
      onMouseMove={onMove}
      onMouseUp={finish}
      onMouseLeave={(e) => {
        onPointer(null);
        finish(e);
      }}
    >
      {!screenshot && (
        <div className="empty-state">
          <h2>Ready for Screenshot</h2>
          <p>Connect to a device and capture a screenshot to start creating automation workflows</p>
          <ol className="steps">
            <li>1. Connect Device</li>
            <li>2. Capture Screen</li>
            <li>3. Create Automation</li>
          </ol>
        </div>
      )}
      {screenshot && loadingImage && <div className="image-loading">Loading screenshot...</div>}
      {screenshot && (
        <img
          className="screenshot"
          data-testid="screenshot"
          src={screenshot}
          alt="Screenshot"
          draggable={false}
          onLoad={(e) => {
            const img = e.currentTarget;
            setLoaded({ src: img.getAttribute("src") ?? "", width: img.naturalWidth, height: img.naturalHeight });
          }}
          style={
            shown
              ? { left: offset.x, top: offset.y, width: shown.width, height: shown.height }
              : { visibility: "hidden" }
          }
        />
      )}
      {screenshot && shown && (
        <canvas
          className="overlay"
          ref={canvasRef}
          style={{ left: offset.x, top: offset.y, width: shown.width, height: shown.height }}
        />
      )}
      {badgeText && screenshot && <div className="mode-badge">{badgeText}</div>}
    </div>
  );
}

function badge(ctx: CanvasRenderingContext2D, x: number, y: number, text: string, color: string) {
  ctx.fillStyle = color;
  ctx.beginPath();
  ctx.arc(x, y, 9, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillStyle = "#FFFFFF";
  ctx.font = "bold 11px sans-serif";
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(text, x, y);
}
