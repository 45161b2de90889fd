// Writes to the clipboard; a failure only goes to the console.
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (error) {
    console.warn("Copy to clipboard failed:", error);
    return false;
  }
}
