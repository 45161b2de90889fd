// The UI's event API over the program's events. Every listener of the UI
// goes through one hub, which holds one runtime listener per event name:
//   - EventsOn returns an unsubscribe function that removes that one listener;
//   - EventsOff removes every listener of a name in the whole UI (a page that
//     stops listening to a name silences the other listeners of it too, until
//     they subscribe again).
// An event with no listener is dropped; events are never acknowledged.

export type Listener = (payload: unknown) => void;
export type Unsubscribe = () => void;
// Subscribes one runtime listener; the returned function removes it.
export type RuntimeListen = (name: string, listener: Listener) => Unsubscribe;

export interface EventHub {
  on(name: string, listener: Listener): Unsubscribe;
  off(...names: string[]): void;
  // Number of listeners of a name, for tests and diagnostics.
  count(name: string): number;
}

// An entry per subscription, so the same function subscribed twice is two
// listeners and each unsubscribe removes its own one.
interface Entry {
  listener: Listener;
}

interface Channel {
  entries: Set<Entry>;
  release: Unsubscribe;
}

// A throwing listener must not keep the event from the others; its fault is
// reported on its own task, as an uncaught error.
function reportLater(error: unknown): void {
  setTimeout(() => {
    throw error;
  }, 0);
}

export function createEventHub(listen: RuntimeListen, report: (error: unknown) => void = reportLater): EventHub {
  const channels = new Map<string, Channel>();

  function dispatch(channel: Channel, payload: unknown): void {
    // Listeners added while an event is delivered start with the next one;
    // a listener removed meanwhile is not called.
    for (const entry of [...channel.entries]) {
      if (!channel.entries.has(entry)) continue;
      try {
        entry.listener(payload);
      } catch (error) {
        report(error);
      }
    }
  }

  function close(name: string, channel: Channel): void {
    if (channels.get(name) !== channel) return;
    channels.delete(name);
    channel.entries.clear();
    channel.release();
  }

  return {
    on(name, listener) {
      if (typeof listener !== "function") throw new TypeError(`listener of "${name}" is not a function`);
      let channel = channels.get(name);
      if (!channel) {
        const fresh: Channel = { entries: new Set(), release: () => {} };
        channels.set(name, fresh);
        try {
          fresh.release = listen(name, (payload) => dispatch(fresh, payload));
        } catch (error) {
          channels.delete(name);
          throw error;
        }
        channel = fresh;
      }
      const entry: Entry = { listener };
      const owner = channel;
      owner.entries.add(entry);
      return () => {
        // Idempotent, and harmless after EventsOff or a new subscription of
        // the same name: it only ever removes its own entry.
        if (!owner.entries.delete(entry)) return;
        if (owner.entries.size === 0) close(name, owner);
      };
    },
    off(...names) {
      for (const name of names) {
        const channel = channels.get(name);
        if (channel) close(name, channel);
      }
    },
    count(name) {
      return channels.get(name)?.entries.size ?? 0;
    },
  };
}
