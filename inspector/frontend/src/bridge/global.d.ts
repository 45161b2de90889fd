// The page runtime the program injects into every page it serves. Only
// ./runtime.ts touches it.
export {};

declare global {
  interface BridgeRuntime {
    // Calls a bound operation by its number with its arguments in order;
    // resolves with the operation's JSON result and rejects with the
    // operation's error text.
    CallByNumber(id: number, ...args: unknown[]): Promise<unknown>;
    readonly transport: "native" | "loopback";
  }

  interface Window {
    bridge?: BridgeRuntime;
  }
}
