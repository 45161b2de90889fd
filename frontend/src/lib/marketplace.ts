// The marketplace's pure rules: the download button's state, the card texts
// and the placeholder picked from the category name.
import type { MarketplaceItem } from "@/api/models";

export type DownloadState = "own" | "update" | "downloaded" | "download";

export function downloadState(item: Pick<MarketplaceItem, "user_owns_this" | "user_downloaded_this" | "update_available">): DownloadState {
  if (item.user_owns_this) return "own";
  if (item.user_downloaded_this && item.update_available) return "update";
  if (item.user_downloaded_this) return "downloaded";
  return "download";
}

export function cutDescription(text: string | undefined, max = 140): string {
  if (!text) return "No description provided";
  return text.length > max ? `${text.slice(0, max)}...` : text;
}

export function tagsOf(item: Pick<MarketplaceItem, "tags">): string[] {
  return item.tags?.tags ?? [];
}

// The placeholder's theme by keywords of the category name, first match wins.
const THEMES: ReadonlyArray<{ theme: string; words: string[] }> = [
  { theme: "ai", words: ["ai"] },
  { theme: "communication", words: ["communication", "chat"] },
  { theme: "data", words: ["data", "processing"] },
  { theme: "file", words: ["file", "document"] },
  { theme: "game", words: ["game"] },
  { theme: "media", words: ["media", "video", "audio"] },
  { theme: "productivity", words: ["productivity", "work"] },
  { theme: "social", words: ["social", "network"] },
  { theme: "system", words: ["system", "maintenance"] },
  { theme: "web", words: ["web", "automation"] },
];

export function placeholderTheme(categoryName: string | null | undefined): string {
  const lower = (categoryName ?? "").toLowerCase();
  const words = lower.split(/[^a-z0-9]+/).filter(Boolean);
  for (const t of THEMES) {
    // Words that start with a keyword: "ai" is not inside "maintenance" or
    // "email", "work" not inside "network".
    if (t.words.some((k) => words.some((w) => w.startsWith(k)))) return t.theme;
  }
  return "default";
}

// "3 days ago"; "Unknown" for a missing or unreadable time.
export function relativeTime(iso: string | undefined, now: number = Date.now()): string {
  if (!iso) return "Unknown";
  const t = Date.parse(iso);
  if (Number.isNaN(t) || t <= 0) return "Unknown";
  const seconds = Math.round((now - t) / 1000);
  const steps: [number, Intl.RelativeTimeFormatUnit][] = [
    [60, "second"],
    [60, "minute"],
    [24, "hour"],
    [30, "day"],
    [12, "month"],
    [Number.POSITIVE_INFINITY, "year"],
  ];
  let value = seconds;
  const format = new Intl.RelativeTimeFormat("en", { numeric: "auto" });
  for (const [size, unit] of steps) {
    if (Math.abs(value) < size) return format.format(-value, unit);
    value = Math.round(value / size);
  }
  return "Unknown";
}

// "Jan 5, 2026"; "Unknown date" for a missing time.
export function releaseDate(iso: string | undefined): string {
  if (!iso) return "Unknown date";
  const t = Date.parse(iso);
  if (Number.isNaN(t) || t <= 0) return "Unknown date";
  return new Date(t).toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
}
