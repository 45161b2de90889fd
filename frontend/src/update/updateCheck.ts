// The update check: asks the program for its version and the server's, and
// offers the update dialog when the server's is newer. A quiet check shows
// nothing but the dialog.
import { App, errorText, UpdaterService, VersionManagementService } from "@/api/services";
import { isNewerVersion } from "@/lib/version";
import { notify } from "@/ui/toast";
import { openUpdateDialog } from "./updateStore";

export const QUIET_CHECK_INTERVAL_MS = 24 * 60 * 60 * 1000;

export async function checkForUpdates(quiet: boolean): Promise<void> {
  const say = (show: (text: string) => void, text: string) => {
    if (!quiet) show(text);
  };
  try {
    if (await UpdaterService.IsUpdating()) {
      say(notify.info, "An update is already in progress.");
      return;
    }
    const current = await App.GetCurrentVersion();
    const latest = await VersionManagementService.CheckForUpdates();
    const app = latest?.app_version;
    if (!app) {
      say(notify.error, "Unable to retrieve version information from server.");
      return;
    }
    if (isNewerVersion(app.version, current)) {
      openUpdateDialog({
        currentVersion: current,
        newVersion: app.version,
        downloadUrl: app.download_url,
        releaseNotes: app.release_notes,
        updater: latest.updater_version ?? null,
      });
      return;
    }
    say(notify.success, "You're using the latest version!");
  } catch (error) {
    console.error("update check:", errorText(error));
    say(notify.error, "Failed to check for updates. Please try again later.");
  }
}
