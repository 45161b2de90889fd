// Every message of a field under react-hook-form's "all" criteria mode.
import type { FieldError } from "react-hook-form";

export function messagesOf(error: FieldError | undefined): string[] {
  if (!error) return [];
  const all = error.types ? Object.values(error.types).flat() : [];
  const texts = all.filter((m): m is string => typeof m === "string");
  if (texts.length > 0) return [...new Set(texts)];
  return error.message ? [error.message] : [];
}
