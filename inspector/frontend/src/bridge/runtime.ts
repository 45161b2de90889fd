// The one adapter between the UI and the program's page runtime; the
// generated client (@generated/bridge) calls through here only.

export class BridgeError extends Error {
  constructor(
    message: string,
    readonly operation: number,
  ) {
    super(message);
    this.name = "BridgeError";
  }
}

// A failed call rejects with the program's error text: keep that text as the
// message whatever form it arrives in.
function asBridgeError(reason: unknown, operation: number): BridgeError {
  if (reason instanceof BridgeError) return reason;
  if (reason instanceof Error) return new BridgeError(reason.message, operation);
  if (typeof reason === "string") return new BridgeError(reason, operation);
  if (reason === undefined || reason === null) return new BridgeError("", operation);
  return new BridgeError(JSON.stringify(reason) ?? String(reason), operation);
}

export async function call<T>(id: number, args: unknown[]): Promise<T> {
  const found = typeof window === "undefined" ? undefined : window.bridge;
  if (!found) throw new BridgeError("the program's bridge is not available in this page", id);
  try {
    return (await found.CallByNumber(id, ...args)) as T;
  } catch (reason) {
    throw asBridgeError(reason, id);
  }
}
