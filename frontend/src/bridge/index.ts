// What the pages use of the program besides the generated client
// (@generated/bridge): the event API and the browser hand-off.
import { createEventHub, type Listener, type Unsubscribe } from "./events";
import { listen, openUrl } from "./runtime";

export { BridgeError } from "./runtime";
export type { Listener, Unsubscribe } from "./events";

const hub = createEventHub(listen);

// Listens to a program event; the returned function removes this listener only.
export function EventsOn(name: string, listener: Listener): Unsubscribe {
  return hub.on(name, listener);
}

// Removes every listener of these event names, in the whole UI.
export function EventsOff(name: string, ...moreNames: string[]): void {
  hub.off(name, ...moreNames);
}

// Opens an address in the user's web browser.
export function BrowserOpenURL(url: string): Promise<void> {
  return openUrl(url);
}
