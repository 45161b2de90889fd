// The screen's rules that do not need a browser: the port field, the
// mapping from the shown picture to device pixels, the size rules of the
// tools, the copy formats and the messages built from answers.

export const ITEM_COLORS = [
  "#FF0000",
  "#0000FF",
  "#00FF00",
  "#FFA500",
  "#800080",
  "#FFC0CB",
  "#00FFFF",
  "#FFFF00",
  "#A52A2A",
  "#008080",
] as const;

// The n-th item (from 1) of its kind.
export function itemColor(index: number): string {
  return ITEM_COLORS[(((index - 1) % ITEM_COLORS.length) + ITEM_COLORS.length) % ITEM_COLORS.length]!;
}

export interface Point {
  id: number;
  x: number;
  y: number;
  color: string;
  index: number;
}
export interface SwipePath {
  id: number;
  startX: number;
  startY: number;
  endX: number;
  endY: number;
  color: string;
  index: number;
}
export interface Rect {
  id: number;
  x: number;
  y: number;
  width: number;
  height: number;
}
export interface Emulator {
  port: number;
  emulator: string;
}

// ---- the port field ----

// What the field keeps of a typed text: digits only, at most five.
export function sanitizePort(text: string): string {
  return text.replace(/[^0-9]/g, "").slice(0, 5);
}

// The typed port wins whenever the field holds anything (the list is then
// not consulted); null: no port can be used.
export function portToUse(field: string, chosen: string): number | null {
  if (field !== "") {
    const n = Number(field);
    return Number.isInteger(n) && n >= 0 && n <= 65535 ? n : null;
  }
  if (chosen !== "") {
    const n = Number(chosen);
    return Number.isInteger(n) && n >= 0 && n <= 65535 ? n : null;
  }
  return null;
}

export function connectEnabled(isConnected: boolean, isConnecting: boolean, port: number | null): boolean {
  return isConnected || (!isConnecting && port !== null);
}

// The scan's answer (keys are decimal port numbers) in ascending port order.
export function portsToList(answer: Record<string, unknown> | null | undefined): Emulator[] {
  if (!answer || typeof answer !== "object") return [];
  return Object.entries(answer)
    .map(([key, value]) => ({ port: Number(key), emulator: String(value) }))
    .filter((e) => Number.isInteger(e.port))
    .sort((a, b) => a.port - b.port);
}

// ---- the picture ----

// The scale the picture is shown at: fitted into the area less a 16-pixel
// margin on each side, never enlarged.
export function fitScale(areaWidth: number, areaHeight: number, imageWidth: number, imageHeight: number): number {
  if (imageWidth <= 0 || imageHeight <= 0) return 1;
  const s = Math.min((areaWidth - 32) / imageWidth, (areaHeight - 32) / imageHeight, 1);
  return s > 0 ? s : 0.01;
}

function clamp(v: number, lo: number, hi: number): number {
  return Math.min(Math.max(v, lo), hi);
}

// A position on the shown picture (relative to its top-left corner) in
// device pixels. Clamped to the last pixel: the picture's width itself
// names no pixel.
export function screenToImage(
  screenX: number,
  screenY: number,
  shownWidth: number,
  shownHeight: number,
  imageWidth: number,
  imageHeight: number,
): { x: number; y: number } {
  const x = Math.round((screenX / shownWidth) * imageWidth);
  const y = Math.round((screenY / shownHeight) * imageHeight);
  return { x: clamp(x, 0, Math.max(imageWidth - 1, 0)), y: clamp(y, 0, Math.max(imageHeight - 1, 0)) };
}

// The bounding box of two corners (image pixels); null unless both sides
// exceed 10 pixels.
export function rectFromCorners(
  a: { x: number; y: number },
  b: { x: number; y: number },
): { x: number; y: number; width: number; height: number } | null {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  const width = Math.abs(a.x - b.x);
  const height = Math.abs(a.y - b.y);
  if (width <= 10 || height <= 10) return null;
  return { x, y, width, height };
}

export function distance(x1: number, y1: number, x2: number, y2: number): number {
  return Math.hypot(x2 - x1, y2 - y1);
}

// A swipe counts only when its ends lie more than 20 pixels apart.
export function swipeAccepted(a: { x: number; y: number }, b: { x: number; y: number }): boolean {
  return distance(a.x, a.y, b.x, b.y) > 20;
}

// The trail takes a position only when it lies more than 5 screen pixels
// (horizontal plus vertical) from the last one.
export function trailTakes(last: { x: number; y: number }, next: { x: number; y: number }): boolean {
  return Math.abs(next.x - last.x) + Math.abs(next.y - last.y) > 5;
}

// ---- copy formats ----

export function pointJson(p: Point): string {
  return JSON.stringify({ type: "point", x: p.x, y: p.y, index: p.index, color: p.color }, null, 2);
}

export function swipeJson(p: SwipePath): string {
  return JSON.stringify(
    {
      type: "swipe",
      x1: p.startX,
      y1: p.startY,
      x2: p.endX,
      y2: p.endY,
      distance: Math.round(distance(p.startX, p.startY, p.endX, p.endY)),
      index: p.index,
      color: p.color,
    },
    null,
    2,
  );
}

export function regionJson(r: Rect): string {
  return JSON.stringify({ x1: r.x, y1: r.y, x2: r.x + r.width, y2: r.y + r.height }, null, 2);
}

// ---- text recognition ----

export const OCR_FILTERS = [
  {
    value: "NONE",
    label: "General Text",
    description: "Standard OCR for mixed content (text, numbers, symbols)",
    example: "Hello World! 123",
  },
  { value: "TEXT", label: "Text Only", description: "Optimized for text recognition with better accuracy", example: "Hello World" },
  { value: "INTEGER_ONLY", label: "Integers Only", description: "Only numbers and minus sign (whole numbers)", example: "123 -456" },
  { value: "NUMBER", label: "Numbers", description: "Numbers with decimal points and commas", example: "123.45 1,234" },
  { value: "FLOAT_ONLY", label: "Decimal Numbers", description: "Floating point numbers with decimal points", example: "123.45 -67.89" },
  { value: "PATTERN", label: "Pattern Recognition", description: "For structured text patterns and formats", example: "ABC-123 ID:456" },
] as const;

export const FALLBACK_LANGUAGES = ["eng", "ara", "chi_sim", "fra", "deu", "spa"];

const LANGUAGE_NAMES: Record<string, string> = {
  eng: "English",
  ara: "Arabic",
  chi_sim: "Chinese (Simplified)",
  chi_tra: "Chinese (Traditional)",
  fra: "French",
  deu: "German",
  spa: "Spanish",
  rus: "Russian",
  jpn: "Japanese",
  kor: "Korean",
  ita: "Italian",
  por: "Portuguese",
  nld: "Dutch",
  tur: "Turkish",
  hin: "Hindi",
};

export function languageName(code: string): string {
  return Object.hasOwn(LANGUAGE_NAMES, code) ? LANGUAGE_NAMES[code]! : code.toUpperCase();
}

// ---- failures ----

// The text of a failure, or the place's own fallback when it has none.
export function reasonOf(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return fallback;
}

// ---- saving a crop ----

export const DEFAULT_FILE_BASE = "screenshot";
export const FILE_NAME_MESSAGE = "Filename can only contain letters, numbers, spaces, hyphens, and underscores";

export function fileNameValid(name: string): boolean {
  const t = name.trim();
  return t !== "" && /^[A-Za-z0-9_\- \t\n\r\f\v]+$/.test(t);
}

// The message under the file name field, if any.
export function fileNameProblem(name: string): string | null {
  return name.trim() !== "" && !fileNameValid(name) ? FILE_NAME_MESSAGE : null;
}

export interface UploadAnswer {
  success?: unknown;
  filename?: unknown;
  size?: unknown;
  path?: unknown;
  error?: unknown;
  message?: unknown;
}

export type UploadOutcome =
  | { ok: true; message: string; fileName: string; path?: string; sizeKb?: number }
  | { ok: false; message: string };

// What an upload's answer means for the user.
export function uploadOutcome(answer: UploadAnswer | null | undefined, name: string): UploadOutcome {
  const a = answer ?? {};
  const hasFile = typeof a.filename === "string" && a.filename !== "";
  if (a.success === true || hasFile) {
    const fileName = hasFile ? (a.filename as string) : `${name}.png`;
    const sizeKb = typeof a.size === "number" ? Math.round(a.size / 1024) : undefined;
    const size = sizeKb === undefined ? "" : ` (${sizeKb} KB)`;
    return {
      ok: true,
      message: `Image uploaded successfully as ${fileName}${size}!`,
      fileName,
      ...(typeof a.path === "string" && a.path !== "" ? { path: a.path } : {}),
      ...(sizeKb === undefined ? {} : { sizeKb }),
    };
  }
  const text =
    typeof a.error === "string" && a.error !== ""
      ? a.error
      : typeof a.message === "string" && a.message !== ""
        ? a.message
        : "Upload failed for unknown reason";
  return { ok: false, message: text };
}

// "data:image/png;base64,..." to its bytes, as the bridge carries them.
export function dataUrlBytes(dataUrl: string): number[] {
  const comma = dataUrl.indexOf(",");
  const text = atob(comma >= 0 ? dataUrl.slice(comma + 1) : dataUrl);
  const out = new Array<number>(text.length);
  for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
  return out;
}

// ---- the connect sequence ----

export interface ConnectCalls {
  connect(port: number): Promise<unknown>;
  isConnected(): Promise<boolean>;
  connectedPort(): Promise<number>;
  sleep(ms: number): Promise<void>;
}

// Connects, verifies up to three times 500 ms apart and answers the port in
// use; throws with the reason otherwise.
export async function connectAndVerify(calls: ConnectCalls, port: number): Promise<number> {
  await calls.connect(port);
  let verified = false;
  for (let attempt = 1; attempt <= 3 && !verified; attempt++) {
    await calls.sleep(500);
    try {
      verified = await calls.isConnected();
    } catch {
      // A failed check is one of the three; the last one ends the connect.
      if (attempt === 3) throw new Error(`Connection verification failed after ${3} attempts`);
    }
  }
  if (!verified) throw new Error("Connection verification failed");
  const answered = await calls.connectedPort();
  return answered ? answered : port;
}

// ---- the footer ----

export function footerLeft(s: {
  isLoading: boolean;
  pointer: { x: number; y: number } | null;
  hasScreenshot: boolean;
  points: Point[];
  paths: SwipePath[];
  rectangles: Rect[];
  statusMessage: string;
}): string[] {
  if (s.isLoading) return ["Loading..."];
  const parts: string[] = [];
  if (s.pointer && s.hasScreenshot) parts.push(`(${Math.round(s.pointer.x)}, ${Math.round(s.pointer.y)})`);
  const p = s.points[s.points.length - 1];
  if (p) parts.push(`Point #${p.index}: (${p.x}, ${p.y})`);
  const w = s.paths[s.paths.length - 1];
  if (w) parts.push(`Path #${w.index}: (${w.startX}, ${w.startY}) → (${w.endX}, ${w.endY})`);
  const r = s.rectangles[s.rectangles.length - 1];
  if (r) parts.push(`Area  (${r.x}, ${r.y}) → (${r.x + r.width}, ${r.y + r.height}) | ${r.width}×${r.height}`);
  return parts.length ? parts : [s.statusMessage];
}

export function footerRight(points: number, paths: number, areas: number): string[] {
  const out: string[] = [];
  if (points) out.push(`${points} points`);
  if (paths) out.push(`${paths} paths`);
  if (areas) out.push(`${areas} areas`);
  return out;
}
