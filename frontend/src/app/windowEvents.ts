// The program's sign-in and update events, handled once for the whole window,
// and the quiet update check every 24 hours from start.
import { EventsOn } from "@/bridge";
import { checkForUpdates, QUIET_CHECK_INTERVAL_MS } from "@/update/updateCheck";
import { notify } from "@/ui/toast";
import { userStore } from "./stores";

type Navigate = (to: string) => unknown;

export function startWindowEvents(navigate: Navigate, interval = QUIET_CHECK_INTERVAL_MS): () => void {
  const offs = [
    EventsOn("auth:login_successful", () => {
      void checkForUpdates(false);
      void navigate("/macros");
    }),
    EventsOn("auth:login_failed", () => notify.error("Invalid credentials")),
    EventsOn("auth:logout", () => {
      userStore.set(null);
      void navigate("/");
    }),
    EventsOn("auth:prompt-activation-otp", () => void navigate("/activate-otp")),
    EventsOn("updater:error", (payload) => notify.error(`Update error: ${String(payload ?? "")}`)),
    EventsOn("updater:warning", (payload) => notify.warning(`Update warning: ${String(payload ?? "")}`)),
  ];
  const timer = setInterval(() => void checkForUpdates(true), interval);
  return () => {
    clearInterval(timer);
    for (const off of offs) off();
  };
}
