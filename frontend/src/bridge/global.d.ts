// The page runtime the program injects into every page it serves, over either
// transport (the native window or the loopback HTTP server). Only
// ./runtime.ts touches it.
export {};

declare global {
  interface BridgeRuntime {
    // Calls a bound operation by its qualified name ("App.GetCurrentVersion")
    // with its arguments in order; resolves with the operation's JSON result
    // and rejects with the operation's error text (a string).
    Call(qualifiedName: string, ...args: unknown[]): Promise<unknown>;
    // The same by operation number (the inspector's numbering).
    CallByNumber(id: number, ...args: unknown[]): Promise<unknown>;
    // Delivers each event of that name, with its one payload value (or none);
    // the returned function removes this listener alone.
    EventsOn(name: string, callback: (data?: unknown) => void): () => void;
    // Removes every listener of these names in the page.
    EventsOff(name: string, ...moreNames: string[]): void;
    // Opens an http(s) address in the user's web browser.
    BrowserOpenURL(url: string): Promise<void>;
    readonly transport: "native" | "loopback";
  }

  interface Window {
    bridge?: BridgeRuntime;
  }
}
