// The page runtime the program injects into every page it serves, over either
// transport (the native window or the loopback HTTP server). Only
// ./runtime.ts touches it.
export {};

declare global {
  interface BridgeRuntime {
    // Calls a bound operation by its qualified name ("App.GetCurrentVersion")
    // with its arguments in order; resolves with the operation's JSON result
    // and rejects with the operation's error text.
    call(qualifiedName: string, args: unknown[]): Promise<unknown>;
    // Delivers each event of that name, with its one payload value (or none);
    // the returned function removes this listener alone.
    on(name: string, listener: (payload?: unknown) => void): () => void;
    // Opens an address in the user's web browser.
    openUrl(url: string): Promise<void>;
  }

  interface Window {
    bridge?: BridgeRuntime;
  }
}
