// The update dialog explains a failure by the words its text contains.
export interface UpdateErrorExplanation {
  summary: string;
  advice: string;
}

const RULES: ReadonlyArray<{ words: string[]; summary: string; advice: string }> = [
  {
    words: ["network", "connection", "download failed", "timeout"],
    summary: "Could not download the update due to network issues.",
    advice: "Please check your internet connection and try again.",
  },
  {
    words: ["permission", "access denied", "failed to replace existing file"],
    summary: "Application doesn't have permission to install the update.",
    advice: "Try closing other applications that might be using the same files or restart your computer.",
  },
  {
    words: ["disk space", "no space"],
    summary: "Not enough disk space to download the update.",
    advice: "Please free up some disk space and try again.",
  },
  {
    words: ["hash", "checksum", "verification"],
    summary: "The downloaded update file appears to be corrupted.",
    advice: "Please try again. If the problem persists, contact support.",
  },
];

export function explainUpdateError(text: string | undefined | null): UpdateErrorExplanation {
  if (!text) return { summary: "An unknown error occurred during the update process.", advice: "" };
  const lower = text.toLowerCase();
  for (const rule of RULES) {
    if (rule.words.some((w) => lower.includes(w))) return { summary: rule.summary, advice: rule.advice };
  }
  return { summary: "Failed to complete the update.", advice: `Technical details: ${text}` };
}
