// The 96 Android key names the key-press block accepts, in key-code order
// (index = code), and their grouping in the key list.
const SHORT = [
  "UNKNOWN", "SOFT_LEFT", "SOFT_RIGHT", "HOME", "BACK", "CALL", "ENDCALL",
  "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
  "STAR", "POUND", "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT", "DPAD_CENTER",
  "VOLUME_UP", "VOLUME_DOWN", "POWER", "CAMERA", "CLEAR",
  "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
  "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
  "COMMA", "PERIOD", "ALT_LEFT", "ALT_RIGHT", "SHIFT_LEFT", "SHIFT_RIGHT", "TAB", "SPACE",
  "SYM", "EXPLORER", "ENVELOPE", "ENTER", "DEL", "GRAVE", "MINUS", "EQUALS",
  "LEFT_BRACKET", "RIGHT_BRACKET", "BACKSLASH", "SEMICOLON", "APOSTROPHE", "SLASH", "AT",
  "NUM", "HEADSETHOOK", "FOCUS", "PLUS", "MENU", "NOTIFICATION", "SEARCH",
  "MEDIA_PLAY_PAUSE", "MEDIA_STOP", "MEDIA_NEXT", "MEDIA_PREVIOUS", "MEDIA_REWIND", "MEDIA_FAST_FORWARD",
  "MUTE", "PAGE_UP", "PAGE_DOWN", "PICTSYMBOLS", "SWITCH_CHARSET",
];

export const KEY_NAMES: readonly string[] = SHORT.map((s) => `KEYCODE_${s}`);

export type KeyGroupName = "Letters" | "Numbers" | "Navigation" | "Media" | "Other";
export interface KeyGroup {
  name: KeyGroupName;
  // Each key: its name without the prefix (shown) and its full name (stored).
  keys: { label: string; value: string }[];
}

const NAVIGATION = new Set(["DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT", "DPAD_CENTER", "HOME", "BACK", "MENU", "SEARCH"]);
const MEDIA_EXTRA = new Set(["VOLUME_UP", "VOLUME_DOWN", "MUTE"]);

export function keyGroupOf(short: string): KeyGroupName {
  if (/^[A-Z]$/.test(short)) return "Letters";
  if (/^[0-9]$/.test(short)) return "Numbers";
  if (NAVIGATION.has(short)) return "Navigation";
  if (short.startsWith("MEDIA_") || MEDIA_EXTRA.has(short)) return "Media";
  return "Other";
}

// The key list: groups in a fixed order, keys sorted by their shown name.
export function keyGroups(): KeyGroup[] {
  const order: KeyGroupName[] = ["Letters", "Numbers", "Navigation", "Media", "Other"];
  const sorted = KEY_NAMES.map((value) => ({ label: value.slice("KEYCODE_".length), value })).sort((a, b) =>
    a.label < b.label ? -1 : a.label > b.label ? 1 : 0,
  );
  return order.map((name) => ({ name, keys: sorted.filter((k) => keyGroupOf(k.label) === name) }));
}
