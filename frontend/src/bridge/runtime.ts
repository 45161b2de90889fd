// The one adapter between the front end and the program's page runtime
// (window.bridge, see ./global.d.ts). The generated client and the event API
// go through here only, so a change of the runtime's shape is a change of
// this file alone.

export class BridgeError extends Error {
  constructor(
    message: string,
    readonly operation: string,
  ) {
    super(message);
    this.name = "BridgeError";
  }
}

function runtime(): BridgeRuntime {
  const found = typeof window === "undefined" ? undefined : window.bridge;
  if (!found) {
    throw new BridgeError("the program's bridge is not available in this page", "");
  }
  return found;
}

// A failed operation rejects with its error text; keep that text as the
// message whatever form the runtime hands it in.
function asBridgeError(reason: unknown, operation: string): BridgeError {
  if (reason instanceof BridgeError) return reason;
  if (reason instanceof Error) return new BridgeError(reason.message, operation);
  if (typeof reason === "string") return new BridgeError(reason, operation);
  return new BridgeError(JSON.stringify(reason) ?? String(reason), operation);
}

export async function call<T>(qualifiedName: string, args: unknown[]): Promise<T> {
  try {
    return (await runtime().Call(qualifiedName, ...args)) as T;
  } catch (reason) {
    throw asBridgeError(reason, qualifiedName);
  }
}

// One runtime listener; the returned function removes it alone.
export function listen(name: string, listener: (payload: unknown) => void): () => void {
  return runtime().EventsOn(name, listener);
}

export async function openUrl(url: string): Promise<void> {
  try {
    await runtime().BrowserOpenURL(url);
  } catch (reason) {
    throw asBridgeError(reason, "openUrl");
  }
}
